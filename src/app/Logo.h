#pragma once

#include <QImage>

namespace quenzel::app {

// The program's logo (a padlock on a rounded tile), drawn at any size; the window
// icon, the About picture and the installed icon all come from here.
QImage DrawLogo(int size);

}  // namespace quenzel::app
