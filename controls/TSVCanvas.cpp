/*
 * Passes the widget's painting and mouse events to the handlers in its public fields, skipping any
 * that are empty, and adds a click for a left press and release that both happen inside it.
 */
#include "controls/TSVCanvas.h"

#include <QMouseEvent>
#include <QPainter>

TSVCanvas::TSVCanvas(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void TSVCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (OnPaint)
        OnPaint(painter);
}

void TSVCanvas::mousePressEvent(QMouseEvent* e)
{
    pressed_ = true;
    const QPoint p = e->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y());
}

void TSVCanvas::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(this, e->modifiers(), p.x(), p.y());
}

void TSVCanvas::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(p);
    pressed_ = false;
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), p.x(), p.y());
    if (click && OnClick)
        OnClick(this);
}

void TSVCanvas::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (OnDblClick)
        OnDblClick(this);
    // Qt sends the second press of a double click here, not to mousePressEvent, so it is reported
    // as a press too.
    mousePressEvent(e);
}
