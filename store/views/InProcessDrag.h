#pragma once
// Drags that carry nothing but a reference to the widget they started from.
// Nothing is offered to other programs, and a drop whose data did not come
// from a drag started here is recognised as foreign and refused.

#include <QPoint>
#include <Qt>

class QMimeData;
class QObject;
class QWidget;

class InProcessDrag {
public:
    // A press that may become a drag: the drag starts only once the mouse
    // moves past the platform's threshold with the left button still held.
    void Arm(QPoint pressPosition);
    void Disarm() { armed_ = false; }
    bool Armed() const { return armed_; }
    // True once (and then disarmed) when a move should start the drag.
    bool ShouldStart(QPoint position, Qt::MouseButtons held);

    // The data of a drag from source (the drag takes it over).
    static QMimeData* MakeData(QWidget* source);
    // Runs the drag from source; the widget that accepted the drop, or none.
    static QObject* Run(QWidget* source);
    // The widget a drag's data came from; none for data of other programs.
    static QWidget* SourceOf(const QMimeData* data);

private:
    bool armed_ = false;
    QPoint press_;
};
