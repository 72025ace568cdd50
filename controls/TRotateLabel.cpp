/*
 * Paints the caption rotated about the widget's centre. TextOrigin finds the point where the
 * unrotated text must start so that its rotated box is centred. BackgroundBox gives the four
 * corners of a padded box around it. paintEvent fills that box unless the label is transparent,
 * draws shade copies at small offsets, then the text. Any style change repaints through OnChange.
 */
#include "controls/TRotateLabel.h"

#include "controls/PaletteColour.h"
#include "platform/TextCodec.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace {

// Each product is cut toward zero on its own, as the layout was designed.
int Trunc(double v) { return int(std::trunc(v)); }

struct Turn {
    double Cos, Sin;
};

Turn TurnOf(int degrees)
{
    const double rad = degrees * std::numbers::pi / 180.0;
    return {std::cos(rad), std::sin(rad)};
}

} // namespace

TRotateLabel::TRotateLabel(QWidget* parent) : QWidget(parent)
{
    setObjectName("TRotateLabel");
    QFont f("Arial");
    f.setBold(true);
    setFont(f);
    // Style changes, also those made during Assign, schedule a repaint.
    style_.OnChange = [this] { update(); };
}

void TRotateLabel::SetCaption(const std::string& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
}

void TRotateLabel::SetLabelStyle(const TLabelStyle& style)
{
    style_.Assign(style);
    update();
}

void TRotateLabel::SetMyTransparent(bool on)
{
    if (on == myTransparent_)
        return;
    myTransparent_ = on;
    if (!on) {
        // From now on the colour is the label's own, no longer the parent's.
        SetColor(Color());
    }
    update();
}

void TRotateLabel::SetColor(const QColor& colour) { SetPaletteColour(this, QPalette::Window, colour); }

void TRotateLabel::SetFontColor(const QColor& colour) { SetPaletteColour(this, QPalette::WindowText, colour); }

QString TRotateLabel::ScreenCaption() const { return BytesToScreen(caption_); }

QPoint TRotateLabel::TextOrigin() const
{
    const Turn t = TurnOf(style_.Angle());
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(ScreenCaption()), th = fm.height();
    const int cx = width() / 2, cy = height() / 2;
    // At angle 0 on a 100×40 label with text 60×16 this is (20, 12); at 90 it is (42, 50), where
    // text rotated by -90 runs upward through the centre.
    return {cx - Trunc(tw * 0.5 * t.Cos) - Trunc(th * 0.5 * t.Sin),
            Trunc(tw * 0.5 * t.Sin) + cy - Trunc(th * 0.5 * t.Cos)};
}

QPolygon TRotateLabel::BackgroundBox() const
{
    const Turn t = TurnOf(style_.Angle());
    const QFontMetrics fm(font());
    // Pads the text by 10 in width and 7 in height before rotating the corners.
    const int tw = fm.horizontalAdvance(ScreenCaption()) + 10, th = fm.height() + 7;
    const int cx = width() / 2, cy = height() / 2;
    const int wc = Trunc(tw * 0.5 * t.Cos), ws = Trunc(tw * 0.5 * t.Sin);
    const int hc = Trunc(th * 0.5 * t.Cos), hs = Trunc(th * 0.5 * t.Sin);
    QPolygon box;
    box << QPoint(cx - wc - hs, cy + ws - hc) << QPoint(cx + wc - hs, cy - ws - hc)
        << QPoint(cx + wc + hs, cy - ws + hc) << QPoint(cx - wc + hs, cy + ws + hc);
    return box;
}

void TRotateLabel::paintEvent(QPaintEvent*)
{
    const QColor fontColour = FontColor();
    // An opaque label is always drawn flat; the setter fires OnChange only when the style actually
    // changes.
    if (!myTransparent_)
        style_.SetAStyle3D(A3dNormal);
    int ltOffset = 0, rbOffset = 0;
    // Raised puts the light copy up-left and the dark one down-right; Resit swaps them.
    if (style_.AStyle3D() == A3dRaised) {
        ltOffset = -1;
        rbOffset = 1;
    } else if (style_.AStyle3D() == A3dResit) {
        ltOffset = 1;
        rbOffset = -1;
    }

    QPainter p(this);
    const QString text = ScreenCaption();
    const QFontMetrics fm(font());
    const QPoint origin = TextOrigin();
    if (!myTransparent_) {
        p.setPen(Qt::NoPen);
        p.setBrush(Color());
        p.drawPolygon(BackgroundBox());
    }
    auto drawAt = [&](int x, int y, const QColor& colour) {
        p.save();
        p.translate(x, y);
        p.rotate(-style_.Angle());
        p.setPen(colour);
        p.drawText(0, fm.ascent(), text);
        p.restore();
    };
    const int x = origin.x(), y = origin.y();
    switch (style_.AStyle3D()) {
    case A3dResit:
    case A3dRaised:
        drawAt(x + ltOffset, y + ltOffset, style_.AShadeLeftTop());
        drawAt(x + rbOffset, y + rbOffset, style_.AShadeRightBottom());
        break;
    case A3dShadowed:
        drawAt(x + style_.AHShadeOffSet(), y + style_.AVShadeOffSet(), style_.AShadeRightBottom());
        break;
    case A3dNormal:
        break;
    }
    // Drawn last so the text lies over its shade copies.
    drawAt(x, y, fontColour);
}
