#pragma once
// A thin bar the user drags to share the parent's space between WindowA
// (above or left of the bar) and WindowB (below or right). It spans the whole
// client width (or height) of its parent and follows the parent's resizing.

#include "controls/ControlEvents.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QRubberBand;

enum TGrabBarStyle { gbHorizontal, gbVertical };
enum TBorderStyle { bsNone, bsSingle };

class TGrabBar : public QWidget {
public:
    explicit TGrabBar(QWidget* parent = nullptr);
    ~TGrabBar() override;

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    TGrabBarStyle Style() const { return style_; }
    void SetStyle(TGrabBarStyle style);
    // Height of a horizontal bar, width of a vertical one.
    int Thickness() const;
    void SetThickness(int thickness);
    QWidget* WindowA() const { return windowA_; }
    void SetWindowA(QWidget* window);
    QWidget* WindowB() const { return windowB_; }
    void SetWindowB(QWidget* window);
    QColor Color() const { return color_; }
    void SetColor(const QColor& colour);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool on);

    // True: the bar and both windows follow the mouse; False: a shadow follows it
    // and the bar moves when the button is released.
    bool DragUpdate = false;
    // After every drag with the left button, moved or not.
    TNotifyEvent OnMove;

    // Moves and sizes the bar, then re-fits both windows to it.
    void SetBounds(const QRect& bounds);

    // While a drag runs: where the bar would go, in the parent's coordinates; else empty.
    QRect DragRect() const { return dragRect_; }
    bool Dragging() const { return dragging_; }
    // The screen rectangle the mouse is held in during a drag (right and bottom excluded).
    QRect DragArea() const { return dragArea_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void HookParent();
    void UnhookParent();
    void AlignBar();
    void ResizeWindows();
    QRect GetDragRect(const QPoint& parentPoint) const;
    QPoint ToParentPoint(const QPoint& barPoint) const;
    void ShowShadow(const QRect& rect);

    TBorderStyle borderStyle_ = bsSingle;
    TGrabBarStyle style_ = gbHorizontal;
    QPointer<QWidget> windowA_, windowB_;
    QColor color_;
    bool ctl3D_ = true;

    QRect dragRect_;
    QRect dragArea_;
    bool dragging_ = false;
    QPointer<QWidget> hookedParent_;
    QPointer<QRubberBand> shadow_;
    bool inResize_ = false;
};
