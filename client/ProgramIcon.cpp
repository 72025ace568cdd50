/*
 * Draws the program icon in code instead of loading a file. Letter paints one envelope pixmap at a
 * given pixel size, and ProgramIcon puts five sizes into one QIcon so that each place showing it
 * can use the nearest size.
 */
#include "client/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A letter: a white envelope with a blue border and flap and a red stamp.
QPixmap Letter(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a 16-unit grid, so at size 32 one unit is 2 pixels and the body
    // is 30 by 20 pixels.
    const qreal u = size / 16.0;
    const QRectF body(0.5 * u, 3 * u, 15 * u, 10 * u);
    const QColor blue(0, 80, 200);
    // The pen is at least one pixel wide, so the border still shows at size 16.
    p.setPen(QPen(blue, std::max<qreal>(1.0, u)));
    p.setBrush(QColor(255, 255, 240));
    p.drawRect(body);
    QPainterPath flap;
    flap.moveTo(body.topLeft());
    flap.lineTo(body.center().x(), body.top() + 5.5 * u);
    flap.lineTo(body.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    p.drawRect(QRectF(body.right() - 4 * u, body.bottom() - 4 * u, 3 * u, 3 * u));
    return pixmap;
}

} // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(Letter(size));
    return icon;
}
