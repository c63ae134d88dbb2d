#pragma once

#include <QWidget>

namespace quenzel::app {

// Draws a ring around widget while it has the focus, for widgets whose style
// shows none (a list without a current line, a read-only log).
void ShowFocusRing(QWidget* widget);

}  // namespace quenzel::app
