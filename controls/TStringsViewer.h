#pragma once
// A read-only viewer for lines of text in a fixed-pitch font, with both scroll
// bars, a mouse selection that can be copied, and web addresses drawn as links.
// A clicked link is only reported (OnLinkClicked); opening it is the caller's
// business.

#include "controls/ControlEvents.h"
#include "controls/TSVLinkArea.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QPainter;
class QScrollBar;
class TSVCanvas;

using TSVLinkEvent = std::function<void(QObject* sender, const std::string& link)>;

class TStringsViewer : public QWidget {
public:
    explicit TStringsViewer(QWidget* parent = nullptr);
    ~TStringsViewer() override;

    const std::vector<std::string>& Lines() const { return lines_; }
    // Copies the lines; both scroll positions go back to the start.
    void SetLines(const std::vector<std::string>& lines);
    QFont Font() const { return font_; }
    // The viewer always uses the font with fixed pitch.
    void SetFont(const QFont& font);
    QColor Color() const { return color_; }
    void SetColor(const QColor& colour);
    // Kept for the settings that store it; lines are never wrapped.
    bool WordWrap = true;

    TSVLinkEvent OnLinkClicked;
    TNotifyEvent OnChange;
    TNotifyEvent OnClick, OnDblClick;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // Selects every line from its first column to its last.
    void SelectAll();
    // Puts the selected text on the clipboard as plain text, each line ending in CR LF.
    void CopyToClipboard();
    // The text CopyToClipboard would copy; empty without a selection.
    QString SelectedText() const;

    // What the last drawing produced and what the tests look at.
    const std::vector<TSVLinkArea>& LinkAreas() const { return linkAreas_; }
    int CharWidth() const { return charWidth_; }
    int LineHeight() const { return lineHeight_; }
    bool Selecting() const { return selecting_; }
    bool HasSelection() const { return hasSelection_; }
    int SelStartLine() const { return selStartLine_; }
    int SelStartCol() const { return selStartCol_; }
    int SelEndLine() const { return selEndLine_; }
    int SelEndCol() const { return selEndCol_; }
    // Display index range [first, last) highlighted in line, or an empty range.
    std::pair<int, int> HighlightedRange(int line) const;
    // The line as displayed: three blanks, then the text with tabs expanded.
    QString DisplayedLine(int line) const;
    TSVCanvas* PaintBox() const { return paintBox_; }
    QScrollBar* VScrollBar() const { return vScrollBar_; }
    QScrollBar* HScrollBar() const { return hScrollBar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One line of the text as shown on the screen.
    struct Shown {
        QString Source;            // the line itself
        QString Text;              // displayed line
        std::vector<int> StartCol; // display index where each character of the line starts; one more at the end
    };
    struct Position {
        int Line, Col;
    };

    void LinesChanged();
    void LayoutChildren();
    void PaintText(QPainter& painter);
    void FindLinks(int index, int x0, int y);
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    bool KeyPress(QKeyEvent* event);
    Position PointToPosition(int x, int y) const;
    // Start and end in reading order.
    std::pair<Position, Position> OrderedSelection() const;
    static Shown MakeShown(const QString& line);

    std::vector<std::string> lines_;
    std::vector<Shown> shown_;
    QFont font_;     // as given, with fixed pitch
    QFont drawFont_; // font_ with every character a whole number of pixels wide
    QColor color_;
    int charWidth_ = 1, lineHeight_ = 1;
    bool selecting_ = false, hasSelection_ = false;
    int selStartLine_ = 0, selStartCol_ = 0, selEndLine_ = 0, selEndCol_ = 0;
    std::vector<TSVLinkArea> linkAreas_;
    int pressedLink_ = -1; // drawn in red while its click is being reported

    QScrollBar* vScrollBar_;
    QScrollBar* hScrollBar_;
    QWidget* textPanel_;
    TSVCanvas* paintBox_;
};
