#pragma once
// The message list's column header: sections with captions the user resizes
// by dragging, and press and release events with their positions. The last
// section always fills the rest of the width.

#include <QHeaderView>
#include <QStringList>
#include <functional>

class QStandardItemModel;

class TMBHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TMBHeader(QWidget* parent = nullptr);

    // Button and position in the header's own coordinates.
    using TMouseEvent = std::function<void(Qt::MouseButton Button, int X, int Y)>;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

    int SectionCount() const;
    QString SectionText(int section) const; // 0-based
    // Sets the captions; sections beyond them are removed, new ones get the
    // width of their text + 8 pixels.
    void SetSectionTexts(const QStringList& texts);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QStandardItemModel* sections_;
};
