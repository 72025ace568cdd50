#pragma once
// The surface the text viewer draws on; it hands its painting and its mouse
// input to whoever set its events.

#include "controls/ControlEvents.h"

#include <QWidget>
#include <functional>

class QPainter;

class TSVCanvas : public QWidget {
public:
    explicit TSVCanvas(QWidget* parent = nullptr);

    std::function<void(QPainter&)> OnPaint;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnClick, OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};
