#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>

#include "app/forms/TForm3.h"

namespace quenzel::app {

// Answers the password dialog, if one opens once the event loop runs, with
// password in both entries and OK (empty: Cancel).
inline void AnswerPasswordDialog(const QString& password) {
    QTimer::singleShot(0, [password] {
        auto* dialog = qobject_cast<TForm3*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->Edit1->setText(password);
        dialog->Edit2->setText(password);
        (password.isEmpty() ? dialog->Button2 : dialog->Button1)->click();
    });
}

}  // namespace quenzel::app
