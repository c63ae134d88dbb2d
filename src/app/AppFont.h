#pragma once

#include <QFont>

namespace quenzel::app {

// The one font of the window, its dialogs and message boxes: Tahoma, 11 pixels
// high, where it exists; a condensed sans of the same width elsewhere.
QFont ApplicationFont();

// Makes it the application's font, before the first widget is created.
void UseApplicationFont();

}  // namespace quenzel::app
