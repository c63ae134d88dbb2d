#pragma once

#include <QKeyEvent>
#include <QWidget>

namespace quenzel::app {

// The dialogs have no default button: Enter presses the button that has the
// focus, if any, and goes no further. True when the key was Enter.
bool PressFocusedButtonOnEnter(QWidget& dialog, QKeyEvent* event);

}  // namespace quenzel::app
