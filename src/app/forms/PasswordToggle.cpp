#include "app/forms/PasswordToggle.h"

#include <QToolButton>

namespace quenzel::app {

QHBoxLayout* MaskedWithShowToggle(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    auto* show = new QToolButton(edit->parentWidget());
    show->setObjectName(edit->objectName() + QStringLiteral("Show"));
    show->setText(QStringLiteral("Show"));
    show->setAccessibleName(QStringLiteral("Show password"));
    show->setCheckable(true);
    show->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(show, &QToolButton::toggled, edit, [edit](bool shown) {
        edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(edit, 1);
    row->addWidget(show);
    return row;
}

}  // namespace quenzel::app
