/*
 * Makes an item view accept drops of message rows. An event filter on its viewport accepts a drag
 * or drop only when its data came from a TMBCustomListBox of this program, and refuses all other
 * data. OnDragOver lets the owner follow the pointer while such rows hover.
 */
#include "store/views/MessageDropTarget.h"

#include "store/views/InProcessDrag.h"
#include "store/views/TMBCustomListBox.h"

#include <QAbstractItemView>
#include <QDragMoveEvent>
#include <QDropEvent>

MessageDropTarget::MessageDropTarget(QAbstractItemView* view) : QObject(view)
{
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    // The viewport is filtered because an item view's drag events arrive at its viewport widget.
    view->viewport()->installEventFilter(this);
}

bool MessageDropTarget::CarriesMessageRows(const QMimeData* data)
{
    return qobject_cast<TMBCustomListBox*>(InProcessDrag::SourceOf(data)) != nullptr;
}

bool MessageDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // Data without the private drag type, or from a widget that is not a message list, is
        // refused here, before the view's own handling sees it.
        if (!CarriesMessageRows(e->mimeData())) {
            e->ignore();
            return true;
        }
        if (OnDragOver) {
            try {
                OnDragOver(e->position().toPoint());
            } catch (...) {
                // A failing hint of where the drop goes must not end the drag.
            }
        }
        // Accepting only tells the source, through the drag's target, where the rows went.
        e->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (CarriesMessageRows(e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    default:
        // Every other event passes through unchanged.
        return QObject::eventFilter(watched, event);
    }
}
