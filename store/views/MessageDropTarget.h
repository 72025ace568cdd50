#pragma once
// Makes a plain list (for example the list of mailboxes) a place to drop
// message rows on. The target only accepts; the row's own list does the move
// when its drag ends, to the mailbox of the target list's focused row + 1.

#include <QObject>
#include <QPoint>
#include <functional>

class QAbstractItemView;

class MessageDropTarget : public QObject {
    Q_OBJECT
public:
    // Watches view's viewport; the filter belongs to view.
    explicit MessageDropTarget(QAbstractItemView* view);

    // While rows are dragged over the list: the position in the view's viewport.
    std::function<void(QPoint position)> OnDragOver;

    // Whether data dragged over a list comes from a message list of this program.
    static bool CarriesMessageRows(const class QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
