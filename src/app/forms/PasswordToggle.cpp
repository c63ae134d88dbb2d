/*
 * A row is built from a password box and a checkable button whose state switches the box's echo
 * mode; the text itself is untouched.
 */
#include "app/forms/PasswordToggle.h"

#include <QToolButton>

#include "core/Translate.h"

namespace quenzel::app {

QHBoxLayout* MaskedWithShowToggle(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    auto* show = new QToolButton(edit->parentWidget());
    // The box needs its name and parent by now: Edit3 gives Edit3Show.
    show->setObjectName(edit->objectName() + QStringLiteral("Show"));
    // Translators: a toggle button beside a password box that shows its text.
    show->setText(QString::fromUtf8(core::Tr("Show")));
    show->setAccessibleName(QString::fromUtf8(core::Tr("Show password")));
    show->setCheckable(true);
    show->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(show, &QToolButton::toggled, edit, [edit](bool shown) {
        edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    // Has no parent until the caller adds it to a layout.
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(edit, 1);
    row->addWidget(show);
    return row;
}

}  // namespace quenzel::app
