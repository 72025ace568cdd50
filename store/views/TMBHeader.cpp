/*
 * Builds the message list's column header on a column-only item model that holds the captions, and
 * passes mouse presses and releases to optional handlers. Handlers run inside Guarded, so an error
 * they raise is reported rather than thrown into Qt's event dispatch. A press handler runs before
 * the base class sees the press; a release handler runs after the base class has handled the
 * release.
 */
#include "store/views/TMBHeader.h"

#include "platform/gui/Guarded.h"

#include <QMouseEvent>
#include <QStandardItemModel>

namespace {
// A handler's error is shown like any other, never thrown through Qt.
void Fire(const TMBHeader::TMouseEvent& handler, QMouseEvent* e)
{
    if (!handler)
        return;
    Guarded([&] { handler(e->button(), int(e->position().x()), int(e->position().y())); });
}
} // namespace

TMBHeader::TMBHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), sections_(new QStandardItemModel(0, 0, this))
{
    setModel(sections_);
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setStretchLastSection(true);
    setMinimumSectionSize(1);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSectionResizeMode(QHeaderView::Interactive);
}

int TMBHeader::SectionCount() const { return sections_->columnCount(); }

QString TMBHeader::SectionText(int section) const { return sections_->headerData(section, Qt::Horizontal).toString(); }

void TMBHeader::SetSectionTexts(const QStringList& texts)
{
    const int old = sections_->columnCount();
    sections_->setColumnCount(int(texts.size()));
    for (int i = 0; i < texts.size(); ++i) {
        sections_->setHeaderData(i, Qt::Horizontal, texts[i]);
        // Only sections this call adds get a width from their text, so sections that already
        // existed keep the width the user dragged them to. For example, with 3 sections and 5
        // texts, only sections 3 and 4 are sized.
        if (i >= old)
            resizeSection(i, fontMetrics().horizontalAdvance(texts[i]) + 8);
    }
}

void TMBHeader::mousePressEvent(QMouseEvent* e)
{
    Fire(OnMouseDown, e);
    QHeaderView::mousePressEvent(e);
}

void TMBHeader::mouseReleaseEvent(QMouseEvent* e)
{
    QHeaderView::mouseReleaseEvent(e);
    Fire(OnMouseUp, e);
}
