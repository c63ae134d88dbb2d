#pragma once

#include <QHBoxLayout>
#include <QLineEdit>

namespace quenzel::app {

// The password box masked, with a "Show" toggle after it that shows the text:
// a screen reader then speaks the password only when the user asked to see it.
QHBoxLayout* MaskedWithShowToggle(QLineEdit* edit);

}  // namespace quenzel::app
