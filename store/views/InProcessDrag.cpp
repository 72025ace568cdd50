/*
 * Turns a left-button press into a drag once the mouse has moved far enough, then runs that drag.
 * The drag's data holds only a guarded pointer to the source widget. Arm records the press,
 * ShouldStart disarms itself when it says yes, Run returns whatever accepted the drop, and
 * SourceOf gets the widget back at the drop target.
 */
#include "store/views/InProcessDrag.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QWidget>

namespace {
// A private type, so the data means nothing to any other program.
const char kFormat[] = "application/x-zvkmail-in-process";

class SourceData : public QMimeData {
public:
    explicit SourceData(QWidget* source) : source_(source) { setData(kFormat, QByteArray()); }
    QWidget* Source() const { return source_.data(); }

private:
    // A QPointer, so a source widget destroyed during the drag reads back as null instead of
    // dangling.
    QPointer<QWidget> source_;
};
} // namespace

void InProcessDrag::Arm(QPoint pressPosition)
{
    armed_ = true;
    press_ = pressPosition;
}

bool InProcessDrag::ShouldStart(QPoint position, Qt::MouseButtons held)
{
    if (!armed_)
        return false;
    if (!(held & Qt::LeftButton)) {
        armed_ = false;
        return false;
    }
    // For example, with a threshold of 10, a move of (6,5) from the press gives 11 and starts the
    // drag, while (4,4) gives 8 and keeps waiting, still armed.
    if ((position - press_).manhattanLength() < QApplication::startDragDistance())
        return false;
    armed_ = false;
    return true;
}

QMimeData* InProcessDrag::MakeData(QWidget* source) { return new SourceData(source); }

QObject* InProcessDrag::Run(QWidget* source)
{
    // Guarded, so if the drag object is deleted while exec runs its loop, the target read below
    // gives null.
    QPointer<QDrag> drag = new QDrag(source);
    drag->setMimeData(MakeData(source));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    QObject* target = drag ? drag->target() : nullptr;
    if (drag)
        drag->deleteLater();
    return target;
}

QWidget* InProcessDrag::SourceOf(const QMimeData* data)
{
    // Only data made by MakeData passes this cast; any other QMimeData gives null.
    const auto* own = dynamic_cast<const SourceData*>(data);
    return own ? own->Source() : nullptr;
}
