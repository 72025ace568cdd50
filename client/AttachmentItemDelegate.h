#pragma once
// Draws an entry of a view window's attachment list from the AttachmentEntry
// kept in the item (AttachmentItemDelegate::EntryRole): icon, name, size, type
// and description in two rows, a line below; an entry whose file is missing stays blank.

#include <QStyledItemDelegate>

class AttachmentItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int EntryRole = Qt::UserRole + 1; // QStringList: icon, name, size, type, description
    static constexpr int ItemHeight = 33;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
