/*
 * A bar that sits between two sibling windows of its parent, stretches across the parent's whole
 * width (horizontal) or height (vertical), and divides that space between them. An event filter on
 * the parent, together with its own move and resize events, keeps the bar stretched through
 * AlignBar. Every change of bounds goes through SetBounds, which re-fits WindowA to end at the bar
 * and WindowB to start just past it. A left-button press works out a screen area the pointer is
 * held in. Each move turns the held pointer into a drag rectangle that either moves the bar at
 * once or moves a rubber-band shadow. Release places the bar there and calls OnMove.
 */
#include "controls/TGrabBar.h"

#include "controls/PixelCanvas.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRubberBand>
#include <algorithm>

// Starts 4 pixels thick in the horizontal style, filled with the palette's Base colour; hooking
// and aligning here stretches it across any parent given to the constructor.
TGrabBar::TGrabBar(QWidget* parent) : QWidget(parent), color_(palette().color(QPalette::Base))
{
    setObjectName("TGrabBar");
    setCursor(Qt::SplitVCursor);
    resize(width(), 4);
    HookParent();
    AlignBar();
}

TGrabBar::~TGrabBar()
{
    // No cursor clipping to release here: the mouse is only ever held logically.
    delete shadow_;
    // Takes the event filter off the parent; QPointer has already cleared hookedParent_ if the
    // parent is gone.
    UnhookParent();
}

void TGrabBar::SetBorderStyle(TBorderStyle style)
{
    if (style == borderStyle_)
        return;
    borderStyle_ = style;
    update();
}

void TGrabBar::SetStyle(TGrabBarStyle style)
{
    if (style == style_)
        return;
    style_ = style;
    // The old thickness becomes both sides of the new bounds, so it stays the thickness on the new
    // axis; AlignBar then stretches the long side across the parent.
    if (style_ == gbVertical) {
        setCursor(Qt::SplitHCursor);
        SetBounds(QRect(x(), y(), height(), height()));
    } else {
        setCursor(Qt::SplitVCursor);
        SetBounds(QRect(x(), y(), width(), width()));
    }
    AlignBar();
}

int TGrabBar::Thickness() const { return style_ == gbVertical ? width() : height(); }

void TGrabBar::SetThickness(int thickness)
{
    // Negative values and the current thickness are ignored; only the side across the bar changes,
    // and SetBounds re-fits the windows.
    if (thickness == Thickness() || thickness < 0)
        return;
    if (style_ == gbVertical)
        SetBounds(QRect(x(), y(), thickness, height()));
    else
        SetBounds(QRect(x(), y(), width(), thickness));
}

void TGrabBar::SetWindowA(QWidget* window)
{
    // Refuses a widget that already fills either side, and the bar itself, so the two sides stay
    // distinct.
    if (window == windowA_ || window == windowB_ || window == this)
        return;
    windowA_ = window;
    ResizeWindows();
}

void TGrabBar::SetWindowB(QWidget* window)
{
    if (window == windowA_ || window == windowB_ || window == this)
        return;
    windowB_ = window;
    ResizeWindows();
}

void TGrabBar::SetColor(const QColor& colour)
{
    color_ = colour;
    update();
}

void TGrabBar::SetCtl3D(bool on)
{
    if (on == ctl3D_)
        return;
    ctl3D_ = on;
    update();
}

void TGrabBar::SetBounds(const QRect& bounds)
{
    setGeometry(bounds);
    ResizeWindows();
}

bool TGrabBar::event(QEvent* e)
{
    // The filter sits on the old parent, so it is removed before the change and installed on the
    // new parent afterwards; then the bar is stretched and the windows re-fitted.
    if (e->type() == QEvent::ParentAboutToChange)
        UnhookParent();
    const bool result = QWidget::event(e);
    if (e->type() == QEvent::ParentChange) {
        HookParent();
        AlignBar();
        ResizeWindows();
    }
    return result;
}

bool TGrabBar::eventFilter(QObject* watched, QEvent* e)
{
    // The parent's new size reaches the bar before the parent's own handling.
    if (watched == hookedParent_ && e->type() == QEvent::Resize && !hookedParent_->isMinimized()) {
        AlignBar();
        ResizeWindows();
    }
    // Resizes of a minimized parent are skipped; returning false lets the parent handle every
    // event as usual.
    return false;
}

void TGrabBar::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    AlignBar();
}

void TGrabBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    AlignBar();
}

void TGrabBar::HookParent()
{
    if (QWidget* p = parentWidget()) {
        hookedParent_ = p;
        p->installEventFilter(this);
    }
}

void TGrabBar::UnhookParent()
{
    if (hookedParent_)
        hookedParent_->removeEventFilter(this);
    hookedParent_ = nullptr;
}

void TGrabBar::AlignBar()
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    const QRect want = style_ == gbVertical ? QRect(x(), 0, width(), p->height()) : QRect(0, y(), p->width(), height());
    // Comparing first ends the recursion: SetBounds causes move and resize events that call
    // AlignBar again, and that call finds nothing to change.
    if (want != geometry())
        SetBounds(want);
}

void TGrabBar::ResizeWindows()
{
    if (!parentWidget() || inResize_)
        return;
    // Re-fitting a window can resize the parent's layout and come back here.
    inResize_ = true;
    const int t = Thickness();
    // WindowA keeps its near edge and ends where the bar begins; a vertical bar at x 120 with
    // WindowA at left 10 gives it width 110, clamped at 0.
    if (QWidget* a = windowA_) {
        QRect g = a->geometry();
        if (style_ == gbVertical)
            g.setWidth(std::max(0, x() - g.left()));
        else
            g.setHeight(std::max(0, y() - g.top()));
        a->setGeometry(g);
    }
    if (QWidget* b = windowB_) {
        QRect g = b->geometry();
        // The far edge is read before the near edge moves, so WindowB keeps it: bar at x 120,
        // thickness 4, WindowB from 0 to 300 becomes left 124, width 176.
        const int farEdge = style_ == gbVertical ? g.left() + g.width() : g.top() + g.height();
        if (style_ == gbVertical) {
            g.setLeft(x() + t);
            g.setWidth(std::max(0, farEdge - g.left()));
        } else {
            g.setTop(y() + t);
            g.setHeight(std::max(0, farEdge - g.top()));
        }
        b->setGeometry(g);
    }
    inResize_ = false;
}

QRect TGrabBar::GetDragRect(const QPoint& pt) const
{
    QWidget* p = parentWidget();
    if (!p)
        return {};
    const int t = Thickness();
    // Centres the rectangle on the point across the full parent; a horizontal bar of thickness 4
    // at y 50 gets top 48.
    return style_ == gbVertical ? QRect(pt.x() - t / 2, 0, t, p->height()) : QRect(0, pt.y() - t / 2, p->width(), t);
}

QPoint TGrabBar::ToParentPoint(const QPoint& barPoint) const
{
    return parentWidget()->mapFromGlobal(mapToGlobal(barPoint));
}

void TGrabBar::ShowShadow(const QRect& rect)
{
    // The moving shadow is drawn over both windows, not clipped by them.
    if (!shadow_)
        shadow_ = new QRubberBand(QRubberBand::Line, parentWidget());
    shadow_->setObjectName("DragShadow");
    shadow_->setGeometry(rect);
    shadow_->raise();
    shadow_->show();
}

void TGrabBar::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    QWidget* p = parentWidget();
    if (!p || e->button() != Qt::LeftButton)
        return;
    // The screen rectangle of a window, or of the parent when that side has no window.
    auto screenRect = [p](QWidget* w) {
        QWidget* of = w ? w : p;
        return QRect(of->mapToGlobal(QPoint(0, 0)), of->size());
    };
    QRect area = screenRect(windowA_) | screenRect(windowB_);
    const int half = Thickness() / 2;
    // Right and bottom are exclusive edges here, as the area is a clip rectangle.
    int left = area.left(), top = area.top(), right = area.left() + area.width(), bottom = area.top() + area.height();
    // Shrinks the area across the bar by half the thickness so the centred rectangle stays inside:
    // top 100, height 200, thickness 4 give pointer y 102..298 and bar tops 100..296.
    if (style_ == gbHorizontal) {
        top += half;
        bottom -= half - 1;
    } else {
        left += half;
        right -= half - 1;
    }
    dragArea_ = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    dragging_ = true;
    dragRect_ = geometry();
    if (!DragUpdate)
        ShowShadow(dragRect_);
}

void TGrabBar::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    if (!(e->buttons() & Qt::LeftButton) || !dragging_ || !parentWidget())
        return;
    // The mouse cannot be confined on every display server, so its position is held inside the area instead.
    QPoint global = mapToGlobal(e->position().toPoint());
    // The max keeps clamp's upper bound at or above its lower bound when the area is empty, as
    // std::clamp requires.
    global.setX(std::clamp(global.x(), dragArea_.left(), std::max(dragArea_.left(), dragArea_.right())));
    global.setY(std::clamp(global.y(), dragArea_.top(), std::max(dragArea_.top(), dragArea_.bottom())));
    const QRect next = GetDragRect(ToParentPoint(mapFromGlobal(global)));
    // Unchanged or empty rectangles (no parent) are dropped, so nothing repaints without movement.
    if (next == dragRect_ || next.isEmpty())
        return;
    if (!DragUpdate)
        ShowShadow(next);
    dragRect_ = next;
    if (DragUpdate) {
        if (style_ == gbVertical)
            SetBounds(QRect(dragRect_.left(), y(), width(), height()));
        else
            SetBounds(QRect(x(), dragRect_.top(), width(), height()));
    }
}

void TGrabBar::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    // In both modes the bar is placed at the last drag rectangle; the state is then cleared and
    // OnMove is called even when nothing moved.
    if (!dragRect_.isEmpty()) {
        if (shadow_)
            shadow_->hide();
        if (style_ == gbVertical)
            SetBounds(QRect(dragRect_.left(), y(), width(), height()));
        else
            SetBounds(QRect(x(), dragRect_.top(), width(), height()));
        if (!DragUpdate)
            update();
    }
    dragRect_ = QRect();
    dragArea_ = QRect();
    if (OnMove)
        OnMove(this);
}

void TGrabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PixelCanvas c(painter);
    // With a single border the 3-D lines sit one pixel in, inside the outline; bsNone outlines in
    // the fill colour, so no border shows.
    const int i = borderStyle_ == bsSingle ? 1 : 0;
    c.BrushColor = color_;
    c.PenColor = borderStyle_ == bsSingle ? palette().color(QPalette::Shadow) : color_;
    const int w = width(), h = height();
    c.Rectangle(0, 0, w, h);
    if (ctl3D_) {
        c.PenColor = QColor(255, 255, 255);
        c.MoveTo(i, h - i - 1);
        c.LineTo(i, i);
        c.LineTo(w - i - 1, i);
        c.PenColor = QColor(128, 128, 128);
        c.LineTo(w - i - 1, h - i - 1);
        c.LineTo(i, h - i - 1);
    }
}
