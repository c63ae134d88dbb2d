#pragma once

#include <QWidget>

namespace quenzel::app {

// The "About" page: the logo, the title and a few lines on the program.
QWidget* BuildAboutPage(QWidget* parent);

}  // namespace quenzel::app
