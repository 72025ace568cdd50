/*
 * Each setter stores a value only when it differs and reports it through Changed to OnChange.
 * Offsets report only while the shadowed style is in use. The upper-left colour toggles between
 * white and a saved colour.
 */
#include "controls/TLabelStyle.h"

namespace {
const QColor White(255, 255, 255);
}

void TLabelStyle::Changed()
{
    if (OnChange)
        OnChange();
}

void TLabelStyle::SetAngle(int degrees)
{
    if (degrees == angle_)
        return;
    // The comparison runs before the range check, so 360 or -5 are stored as 0.
    angle_ = degrees < 0 || degrees > 359 ? 0 : degrees;
    Changed();
}

void TLabelStyle::SetAStyle3D(T3DEffectShort style)
{
    if (style == style3D_)
        return;
    style3D_ = style;
    Changed();
}

void TLabelStyle::SetAHShadeOffSet(int offset)
{
    if (offset == hOffset_)
        return;
    hOffset_ = offset;
    if (style3D_ == A3dShadowed)
        Changed();
}

void TLabelStyle::SetAVShadeOffSet(int offset)
{
    if (offset == vOffset_)
        return;
    vOffset_ = offset;
    if (style3D_ == A3dShadowed)
        Changed();
}

void TLabelStyle::SetAShadeRightBottom(const QColor& colour)
{
    if (colour == rightBottom_)
        return;
    rightBottom_ = colour;
    Changed();
}

void TLabelStyle::SetAShadeLeftTop(const QColor& colour)
{
    if (colour == leftTop_ || ltSet_)
        return;
    leftTop_ = colour;
    Changed();
}

void TLabelStyle::SetAShadeLTSet(bool on)
{
    if (on == ltSet_)
        return;
    ltSet_ = on;
    const QColor before = leftTop_;
    if (on) {
        // Saved so that turning the hold off brings back the colour set before.
        savedLeftTop_ = leftTop_;
        leftTop_ = White;
    } else {
        leftTop_ = savedLeftTop_;
    }
    // Repaint whenever the colour that is drawn changes, in either direction.
    if (leftTop_ != before && (style3D_ == A3dResit || style3D_ == A3dRaised))
        Changed();
}

void TLabelStyle::Assign(const TLabelStyle& other)
{
    SetAngle(other.angle_);
    SetAStyle3D(other.style3D_);
    SetAShadeRightBottom(other.rightBottom_);
    SetAShadeLeftTop(other.leftTop_);
    SetAShadeLTSet(other.ltSet_);
    SetAHShadeOffSet(other.hOffset_);
    SetAVShadeOffSet(other.vOffset_);
    // Fires once more even when no setter changed anything, so a listener always repaints after
    // Assign.
    Changed();
}
