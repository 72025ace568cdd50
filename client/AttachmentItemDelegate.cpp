/*
 * Paints one 33 pixel attachment row by hand and gives every row that fixed height.
 */
#include "client/AttachmentItemDelegate.h"

#include "store/views/StatusBitmaps.h"

#include <QPainter>

void AttachmentItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const QStringList entry = index.data(EntryRole).toStringList();
    // Anything other than the five strings leaves the row unpainted, not even its background.
    if (entry.size() != 5)
        return;
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(r, selected ? option.palette.highlight() : option.palette.base());
    painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    if (!entry[0].isEmpty()) {
        const QPixmap icon = StatusBitmap(entry[0].toStdString());
        if (!icon.isNull())
            painter->drawPixmap(r.left() + 2, r.top() + 8, icon);
    }
    const auto text = [&](const QRect& box, const QString& s) {
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(s, Qt::ElideNone, box.width()));
    };
    // Clipping to the row keeps text that runs past r.right() from spilling into the neighbouring
    // rows.
    painter->setClipRect(r);
    // The first row spans top to top + 15: the name from x 25 to 240, the size from 250 to 310,
    // the type from 325 to the right edge. The second row, top + 16 to top + 31, holds the
    // description.
    text(QRect(QPoint(r.left() + 25, r.top()), QPoint(r.left() + 240, r.top() + 15)), entry[1]);
    text(QRect(QPoint(r.left() + 250, r.top()), QPoint(r.left() + 310, r.top() + 15)), entry[2]);
    text(QRect(QPoint(r.left() + 325, r.top()), QPoint(r.right(), r.top() + 15)), entry[3]);
    text(QRect(QPoint(r.left() + 25, r.top() + 16), QPoint(r.right(), r.top() + 31)), entry[4]);
    // The separator sits at top + 32, the last pixel of the 33 pixel row that ItemHeight gives.
    painter->drawLine(r.left(), r.top() + 32, r.right(), r.top() + 32);
    painter->restore();
}

QSize AttachmentItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), ItemHeight);
}
