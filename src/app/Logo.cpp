/*
 * Paints the padlock back to front on a transparent square: tile, shackle, body, then keyhole.
 * Later shapes cover earlier ones, so the order of the steps matters.
 */
#include "app/Logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quenzel::app {

QImage DrawLogo(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The coordinates below are on a 128 by 128 grid: a size of 256 doubles them, a size of 32
    // quarters them.
    p.scale(size / 128.0, size / 128.0);

    QLinearGradient tile(0, 0, 0, 128);
    tile.setColorAt(0, QColor(0x2B, 0x6C, 0x8F));
    tile.setColorAt(1, QColor(0x15, 0x3A, 0x52));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 22, 22);

    // Shackle.
    QPen shackle(QColor(0xE8, 0xEE, 0xF2), 11, Qt::SolidLine, Qt::RoundCap);
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(44, 62);
    arc.lineTo(44, 44);
    // Starts at the left, (44, 44); the negative sweep runs clockwise over the top to (84, 44).
    arc.arcTo(QRectF(44, 22, 40, 44), 180, -180);
    arc.lineTo(84, 62);
    p.drawPath(arc);

    // Body.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xB1, 0x34));
    p.drawRoundedRect(QRectF(30, 58, 68, 50), 9, 9);

    // Keyhole.
    p.setBrush(QColor(0x15, 0x3A, 0x52));
    p.drawEllipse(QPointF(64, 78), 7.5, 7.5);
    QPainterPath slot;
    slot.moveTo(60, 80);
    slot.lineTo(68, 80);
    slot.lineTo(70, 98);
    slot.lineTo(58, 98);
    slot.closeSubpath();
    p.drawPath(slot);
    return image;
}

}  // namespace quenzel::app
