#pragma once
// The look of a rotated label: angle, kind of 3-D shade and its colours.

#include <functional>

#include <QColor>

enum T3DEffectShort { A3dNormal, A3dResit, A3dRaised, A3dShadowed };

class TLabelStyle {
public:
    int Angle() const { return angle_; }
    // Degrees counter-clockwise; outside 0..359 it becomes 0.
    void SetAngle(int degrees);
    T3DEffectShort AStyle3D() const { return style3D_; }
    void SetAStyle3D(T3DEffectShort style);
    int AHShadeOffSet() const { return hOffset_; }
    void SetAHShadeOffSet(int offset);
    int AVShadeOffSet() const { return vOffset_; }
    void SetAVShadeOffSet(int offset);
    QColor AShadeRightBottom() const { return rightBottom_; }
    void SetAShadeRightBottom(const QColor& colour);
    QColor AShadeLeftTop() const { return leftTop_; }
    // Ignored while AShadeLTSet holds the colour at white.
    void SetAShadeLeftTop(const QColor& colour);
    bool AShadeLTSet() const { return ltSet_; }
    // On: the upper-left shade is held at white; off: the colour it had comes back.
    void SetAShadeLTSet(bool on);

    // Takes every setting of other through the writers, then fires OnChange.
    void Assign(const TLabelStyle& other);

    // Any change of the look.
    std::function<void()> OnChange;

private:
    void Changed();

    int angle_ = 0;
    T3DEffectShort style3D_ = A3dRaised;
    int hOffset_ = 5;
    int vOffset_ = -5;
    QColor rightBottom_{128, 128, 128};
    QColor leftTop_{255, 255, 255};
    QColor savedLeftTop_{255, 255, 255};
    bool ltSet_ = false;
};
