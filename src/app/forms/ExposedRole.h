#pragma once

#include <QAbstractButton>
#include <QAccessible>

namespace quenzel::app {

// Shows a button to assistive technology in the role it plays rather than the
// one its class implies: the flat buttons that choose an inner page are page
// tabs (selected while held down), not check boxes; a button that does nothing
// is a separator. Call before the button is first shown.
void ExposeAs(QAbstractButton* button, QAccessible::Role role);

}  // namespace quenzel::app
