/*
 * Handles Return and keypad Enter alike by clicking the focused push button.
 */
#include "app/DialogKeys.h"

#include <QPushButton>

namespace quenzel::app {

bool PressFocusedButtonOnEnter(QWidget& dialog, QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        return false;
    }
    if (auto* button = qobject_cast<QPushButton*>(dialog.focusWidget())) {
        button->click();
    }
    // Accepted even without such a button, so the key does not travel on to a parent widget.
    event->accept();
    return true;
}

}  // namespace quenzel::app
