/*
 * Replaces the accessible interface of chosen buttons by one that reports a given role. ExposeAs()
 * stores the role as a property on the button and installs a factory once; when Qt first asks for
 * the button's interface, the factory reads the property and creates an ExposedButton. Buttons
 * without the property get Qt's usual interface.
 */
#include "app/forms/ExposedRole.h"

#include <QAccessibleWidget>
#include <QVariant>

namespace quenzel::app {

namespace {

constexpr const char* kRoleProperty = "quenzelAccessibleRole";

class ExposedButton : public QAccessibleWidget {
  public:
    ExposedButton(QAbstractButton* button, QAccessible::Role role)
        : QAccessibleWidget(button, role) {}

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        // A name found by the base class wins; otherwise the caption serves, without its
        // accelerator marks: "&Log" is read as "Log".
        if (t == QAccessible::Name && text.isEmpty()) {
            text = Button()->text().remove(QLatin1Char('&'));
        }
        return text;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // A separator can't be acted on, so it is neither focusable nor selectable, whatever the
        // button itself allows.
        if (role() == QAccessible::Separator) {
            state.focusable = false;
            return state;
        }
        if (Button()->isCheckable()) {
            state.selectable = true;
            state.selected = Button()->isChecked();
        }
        return state;
    }

    // The press action has to be added by hand, as the base class knows only about widgets in
    // general. A separator or a disabled button offers no actions.
    QStringList actionNames() const override {
        if (role() == QAccessible::Separator || !Button()->isEnabled()) {
            return {};
        }
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name == pressAction() && role() != QAccessible::Separator) {
            // click() behaves as a user's click does: it toggles a checkable button, emits its
            // signals and does nothing while the button is disabled.
            Button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

  private:
    // The cast holds because the constructor accepts nothing but a QAbstractButton.
    QAbstractButton* Button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* ExposedButtonFactory(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (!button) {
        // Null tells Qt to go on to its other factories, which is how unmarked buttons and other
        // objects keep their usual interfaces.
        return nullptr;
    }
    const QVariant role = button->property(kRoleProperty);
    if (!role.isValid()) {
        return nullptr;
    }
    return new ExposedButton(button, static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void ExposeAs(QAbstractButton* button, QAccessible::Role role) {
    // The static's initialiser runs once however many buttons are marked, so the factory isn't
    // installed again.
    static const bool installed = [] {
        QAccessible::installFactory(&ExposedButtonFactory);
        return true;
    }();
    (void)installed;
    button->setProperty(kRoleProperty, static_cast<int>(role));
}

}  // namespace quenzel::app
