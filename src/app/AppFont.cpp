/*
 * Builds the font from family names in order of preference and sets it application-wide.
 */
#include "app/AppFont.h"

#include <QApplication>

namespace quenzel::app {

QFont ApplicationFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Sans Serif")});
    // 8 * 96 / 72 is 10.67, rounded to 11; pixels do not vary with the screen's dpi.
    font.setPixelSize(11);  // 8 points at 96 dpi
    return font;
}

void UseApplicationFont() {
    QApplication::setFont(ApplicationFont());
}

}  // namespace quenzel::app
