/*
 * Keeps each line in two forms, the source and a displayed copy with an indent and expanded tabs,
 * plus a map from source characters to display indices; painting, selection and copying all go
 * through that map. The paint box draws lines from the vertical bar's value downward, shifted left
 * by the horizontal bar's value in whole cells, and rebuilds the link areas each time. The mouse
 * handlers keep the selection as line and 1-based column, and keys reach the viewer through an
 * event filter on the vertical bar, which holds the focus.
 */
#include "controls/TStringsViewer.h"

#include "controls/LinkFinder.h"
#include "controls/PaletteColour.h"
#include "controls/TSVCanvas.h"
#include "platform/TextCodec.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace {

const int Indent = 3;  // blanks in front of every displayed line
const int TabStop = 8; // columns between tab stops, counted from the start of the displayed line
const int MinColumns = 100;

struct Sel {
    int Line, Col;
};

// The display range [first, last) of line that lies inside the selection s..e
// (s before e): the first line from its start column, the last line up to and
// including its end column, a one-line selection from start up to end - 1.
std::pair<int, int> RangeIn(int line, Sel s, Sel e, int length)
{
    if (line < s.Line || line > e.Line)
        return {0, 0};
    int a = 0, b = length;
    if (s.Line == e.Line) {
        // Column c covers display index c - 1: with s.Col 5 and e.Col 8 on one line the range is
        // [4, 7).
        a = s.Col - 1;
        b = e.Col - 1;
    } else if (line == s.Line) {
        a = s.Col - 1;
    } else if (line == e.Line) {
        b = e.Col;
    }
    // Columns before the line's start or past its end are pulled back in, and b never falls below
    // a, so a reversed or out-of-range column gives an empty range.
    a = std::clamp(a, 0, length);
    b = std::clamp(b, a, length);
    return {a, b};
}

} // namespace

TStringsViewer::TStringsViewer(QWidget* parent)
    : QWidget(parent), color_(palette().color(QPalette::Base)), vScrollBar_(new QScrollBar(Qt::Vertical, this)),
      hScrollBar_(new QScrollBar(Qt::Horizontal, this)), textPanel_(new QWidget(this)),
      paintBox_(new TSVCanvas(textPanel_))
{
    setObjectName("TStringsViewer");
    vScrollBar_->setObjectName("VScrollBar");
    hScrollBar_->setObjectName("HScrollBar");
    textPanel_->setObjectName("TextPanel");
    paintBox_->setObjectName("PaintBox");

    // The vertical bar holds the keyboard focus for the viewer.
    vScrollBar_->setFocusPolicy(Qt::StrongFocus);
    hScrollBar_->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(vScrollBar_);
    // Key presses on the focused bar pass through eventFilter before the bar itself handles them.
    vScrollBar_->installEventFilter(this);
    // No lines yet, so nothing to scroll; SetLines raises the maximum to the line count.
    vScrollBar_->setRange(0, 0);
    hScrollBar_->setRange(0, MinColumns);
    connect(vScrollBar_, &QScrollBar::valueChanged, paintBox_, qOverload<>(&QWidget::update));
    connect(hScrollBar_, &QScrollBar::valueChanged, paintBox_, qOverload<>(&QWidget::update));

    textPanel_->setAutoFillBackground(true);
    paintBox_->OnPaint = [this](QPainter& p) { PaintText(p); };
    paintBox_->OnMouseDown = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        MouseDown(b, m, x, y);
    };
    paintBox_->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers m, int x, int y) { MouseMove(m, x, y); };
    paintBox_->OnMouseUp = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        MouseUp(b, m, x, y);
    };
    paintBox_->OnClick = [this](QObject*) {
        if (OnClick)
            OnClick(this);
    };
    paintBox_->OnDblClick = [this](QObject*) {
        if (OnDblClick)
            OnDblClick(this);
    };

    SetColor(color_);
    SetFont(QWidget::font());
    resize(100, 50);
}

TStringsViewer::~TStringsViewer()
{
    // The children outlive this part of the viewer: nothing of theirs may call back into it.
    vScrollBar_->removeEventFilter(this);
    paintBox_->OnPaint = nullptr;
    paintBox_->OnMouseDown = nullptr;
    paintBox_->OnMouseMove = nullptr;
    paintBox_->OnMouseUp = nullptr;
    paintBox_->OnClick = nullptr;
    paintBox_->OnDblClick = nullptr;
}

TStringsViewer::Shown TStringsViewer::MakeShown(const QString& line)
{
    Shown s;
    s.Source = line;
    s.Text = QString(Indent, u' ');
    s.StartCol.reserve(line.size() + 1);
    for (QChar c : line) {
        s.StartCol.push_back(int(s.Text.size()));
        if (c == u'\t') {
            // Tab stops count the indent as well: for "a\tb" the text starts with three blanks, a
            // is at 3, the tab at 4 is filled up to 8, and b is at 8, so StartCol is {3, 4, 8, 9}.
            const int next = (int(s.Text.size()) / TabStop + 1) * TabStop;
            s.Text += QString(next - int(s.Text.size()), u' ');
        } else {
            s.Text += c;
        }
    }
    // The extra entry is the end of the last character, so a link ending at the line's end still
    // maps to a display index.
    s.StartCol.push_back(int(s.Text.size()));
    return s;
}

void TStringsViewer::SetLines(const std::vector<std::string>& lines)
{
    lines_ = lines;
    shown_.clear();
    shown_.reserve(lines_.size());
    for (const std::string& l : lines_)
        shown_.push_back(MakeShown(BytesToScreen(l)));
    LinesChanged();
    vScrollBar_->setValue(0);
    hScrollBar_->setValue(0);
    update();
}

void TStringsViewer::LinesChanged()
{
    // The bar's values are top-line indices, up to the line count.
    vScrollBar_->setMaximum(int(lines_.size()));
    paintBox_->update();
    if (OnChange)
        OnChange(this);
}

void TStringsViewer::SetFont(const QFont& font)
{
    QFont f(font);
    f.setFixedPitch(true);
    f.setStyleHint(QFont::TypeWriter);
    // If the requested family is not fixed-pitch, the system's fixed font family takes its place.
    if (!QFontInfo(f).fixedPitch())
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // Every character takes a whole number of pixels, so that columns, selection and links line up
    // with what is drawn however the font's own advance is rounded.
    font_ = f;
    const qreal advance = QFontMetricsF(f).horizontalAdvance(u'M');
    // Example: an advance of 7.4 px rounds to 7, so the spacing is -0.4 and every cell is 7 px
    // wide; an advance below 0.5 is widened to 1 px.
    f.setLetterSpacing(QFont::AbsoluteSpacing, std::max<qreal>(1, qRound(advance)) - advance);
    drawFont_ = f;
    paintBox_->setFont(f);
    const QFontMetrics fm(f);
    lineHeight_ = std::max(1, fm.height());
    charWidth_ = std::max(1, fm.horizontalAdvance(u'M'));
    LayoutChildren();
    paintBox_->update();
}

void TStringsViewer::SetColor(const QColor& colour)
{
    color_ = colour;
    SetPaletteColour(textPanel_, QPalette::Window, colour);
}

void TStringsViewer::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutChildren();
}

void TStringsViewer::LayoutChildren()
{
    const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The vertical bar sits at the right edge with a 1-pixel margin and stops one bar width short
    // of the bottom, where the horizontal bar lies; the text panel takes the rest.
    vScrollBar_->setGeometry(width() - sb - 1, 1, sb, std::max(0, height() - sb - 1));
    hScrollBar_->setGeometry(1, vScrollBar_->height(), std::max(0, vScrollBar_->x()), sb);
    textPanel_->setGeometry(0, 0, std::max(0, vScrollBar_->x() - 1), std::max(0, vScrollBar_->height() - 1));
    paintBox_->setGeometry(textPanel_->rect());
    vScrollBar_->setSingleStep(1);
    // A page is the number of whole lines or columns that fit: 200 px at 16 px a line gives 12.
    vScrollBar_->setPageStep(std::max(1, paintBox_->height() / lineHeight_));
    hScrollBar_->setSingleStep(1);
    hScrollBar_->setPageStep(std::max(1, paintBox_->width() / charWidth_));
}

QString TStringsViewer::DisplayedLine(int line) const
{
    return line >= 0 && line < int(shown_.size()) ? shown_[line].Text : QString();
}

std::pair<TStringsViewer::Position, TStringsViewer::Position> TStringsViewer::OrderedSelection() const
{
    Position s{selStartLine_, selStartCol_}, e{selEndLine_, selEndCol_};
    if (e.Line < s.Line || (e.Line == s.Line && e.Col < s.Col))
        std::swap(s, e);
    return {s, e};
}

std::pair<int, int> TStringsViewer::HighlightedRange(int line) const
{
    if ((!selecting_ && !hasSelection_) || line < 0 || line >= int(shown_.size()))
        return {0, 0};
    const auto [s, e] = OrderedSelection();
    return RangeIn(line, {s.Line, s.Col}, {e.Line, e.Col}, int(shown_[line].Text.size()));
}

void TStringsViewer::PaintText(QPainter& painter)
{
    // The areas are rebuilt on every paint, so they describe only what is on the screen now.
    linkAreas_.clear();
    painter.fillRect(paintBox_->rect(), color_);
    const QFontMetrics fm(drawFont_);
    QFont linkFont(drawFont_);
    linkFont.setUnderline(true);
    const QColor text = palette().color(QPalette::Text);
    const QColor hiBack = palette().color(QPalette::Highlight);
    const QColor hiText = palette().color(QPalette::HighlightedText);

    // Scrolling by h columns shifts everything left by h whole cells.
    const int x0 = -(hScrollBar_->value() * charWidth_);
    int y = 0;
    int longest = MinColumns;
    // Fills the cell background of display indices [from, to) and draws their text on the
    // baseline; an empty or reversed range draws nothing.
    auto run = [&](const QString& s, int from, int to, const QColor& back, const QColor& fore) {
        if (to <= from)
            return;
        const int x = x0 + from * charWidth_;
        painter.fillRect(x, y, (to - from) * charWidth_, lineHeight_, back);
        painter.setPen(fore);
        painter.drawText(x, y + fm.ascent(), s.mid(from, to - from));
    };
    for (int i = vScrollBar_->value(); i < int(shown_.size()) && y < paintBox_->height(); ++i) {
        const Shown& sh = shown_[i];
        const int len = int(sh.Text.size());
        const auto [a, b] = HighlightedRange(i);
        painter.setFont(drawFont_);
        // Each line is drawn in up to three runs: before, inside and after the highlighted range.
        run(sh.Text, 0, a, color_, text);
        run(sh.Text, a, b, hiBack, hiText);
        run(sh.Text, b, len, color_, text);

        // Links are found in the source and drawn again over the same cells, underlined and split
        // at the highlight bounds, so the highlight background stays under them.
        for (const LinkFinder::Found& f : LinkFinder::Find(sh.Source)) {
            const int ds = sh.StartCol[f.Start], de = sh.StartCol[f.Start + f.Length];
            const QString link = sh.Text.mid(ds, de - ds);
            // The area about to be added gets index linkAreas_.size(), which is what pressedLink_
            // is compared with.
            const QColor fore = int(linkAreas_.size()) == pressedLink_ ? QColor(Qt::red) : QColor(0, 0, 255);
            painter.setFont(linkFont);
            run(sh.Text, ds, std::min(de, a), color_, fore);
            run(sh.Text, std::max(ds, a), std::min(de, b), hiBack, fore);
            run(sh.Text, std::max(ds, b), de, color_, fore);
            TSVLinkArea area;
            area.Text = ScreenToBytes(link);
            area.Left = x0 + ds * charWidth_;
            area.Right = area.Left + fm.horizontalAdvance(link);
            area.Top = y;
            area.Bottom = y + lineHeight_;
            linkAreas_.push_back(std::move(area));
        }
        longest = std::max(longest, len - Indent);
        y += lineHeight_;
    }
    hScrollBar_->setMaximum(longest);
}

TStringsViewer::Position TStringsViewer::PointToPosition(int x, int y) const
{
    // Example: x 35, charWidth 7, scrolled 2 columns gives 35 / 7 + 2 + 1 = column 8, which covers
    // display index 7. Positions are not clamped to the text.
    return {y / lineHeight_ + vScrollBar_->value(), x / charWidth_ + hScrollBar_->value() + 1};
}

void TStringsViewer::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (OnLinkClicked) {
        // Drawing rebuilds the areas, and the handler may change the viewer: work on a copy.
        const std::vector<TSVLinkArea> areas = linkAreas_;
        QPointer<TStringsViewer> alive(this);
        for (std::size_t k = 0; k < areas.size(); ++k) {
            if (!areas[k].Contains(x, y))
                continue;
            pressedLink_ = int(k);
            // Repaints at once so the pressed link shows in red while the handler runs; the index
            // is reset before the call, so later paints draw it blue again.
            paintBox_->repaint();
            pressedLink_ = -1;
            OnLinkClicked(this, areas[k].Text);
            // The handler may have deleted the viewer; then nothing of it may be touched.
            if (!alive)
                return;
        }
    }
    // A press starts a new selection even after a link was reported, and it drops the previous
    // one.
    selecting_ = true;
    hasSelection_ = false;
    const Position p = PointToPosition(x, y);
    selStartLine_ = selEndLine_ = p.Line;
    selStartCol_ = selEndCol_ = p.Col;
    paintBox_->repaint();
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TStringsViewer::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    // Moves without a press also arrive, because the canvas tracks the mouse; they only reach
    // OnMouseMove.
    if (selecting_) {
        const Position p = PointToPosition(x, y);
        selEndLine_ = p.Line;
        selEndCol_ = p.Col;
        paintBox_->repaint();
    }
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TStringsViewer::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // Any press followed by a release leaves a selection, even an empty one from a click without
    // moving.
    if (selecting_)
        hasSelection_ = true;
    selecting_ = false;
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TStringsViewer::SelectAll()
{
    selStartLine_ = 0;
    // Column 0 lies before the line's first display index and is clamped to 0 by RangeIn.
    selStartCol_ = 0;
    selEndLine_ = int(lines_.size()) - 1;
    // One past the last column, so that the whole last line counts however long it is.
    selEndCol_ = lines_.empty() ? 0 : int(shown_.back().Text.size()) + 1;
    hasSelection_ = true;
    paintBox_->repaint();
}

QString TStringsViewer::SelectedText() const
{
    if (!hasSelection_ || lines_.empty())
        return {};
    const int last = int(lines_.size()) - 1;
    // Lines are clamped to the text; columns need not be, because RangeIn clamps them.
    Sel s{std::clamp(selStartLine_, 0, last), selStartCol_};
    Sel e{std::clamp(selEndLine_, 0, last), selEndCol_};
    if (e.Line < s.Line || (e.Line == s.Line && e.Col < s.Col))
        std::swap(s, e);
    QString out;
    for (int i = s.Line; i <= e.Line; ++i) {
        const Shown& sh = shown_[i];
        const auto [a, b] = RangeIn(i, s, e, int(sh.Text.size()));
        // The leading blanks are no part of the text; a tab counts where it starts.
        for (int k = 0; k < int(sh.Source.size()); ++k)
            if (sh.StartCol[k] >= a && sh.StartCol[k] < b)
                out += sh.Source[k];
        out += u"\r\n";
    }
    return out;
}

void TStringsViewer::CopyToClipboard()
{
    if (!hasSelection_ || lines_.empty())
        return;
    QGuiApplication::clipboard()->setText(SelectedText());
}

bool TStringsViewer::eventFilter(QObject* watched, QEvent* e)
{
    // Only the vertical bar is filtered; it has the focus, so it receives the keys.
    if (watched != vScrollBar_)
        return false;
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        int key = ke->key();
        if (OnKeyDown) {
            OnKeyDown(this, key, ke->modifiers());
            // The event is consumed, so the bar does not act on it, only when key is zero after
            // the handler.
            if (key == 0)
                return true;
        }
        return KeyPress(ke);
    }
    if (e->type() == QEvent::KeyRelease && OnKeyUp) {
        auto* ke = static_cast<QKeyEvent*>(e);
        int key = ke->key();
        OnKeyUp(this, key, ke->modifiers());
        return key == 0;
    }
    return false;
}

bool TStringsViewer::KeyPress(QKeyEvent* ke)
{
    QChar ch;
    if (!ke->text().isEmpty())
        ch = ke->text().front();
    // Ctrl plus a letter becomes its control code: Ctrl+A is 1, Ctrl+C is 3, Ctrl+X is 24.
    if ((ke->modifiers() & Qt::ControlModifier) && ke->key() >= Qt::Key_A && ke->key() <= Qt::Key_Z)
        ch = QChar(char16_t(ke->key() - Qt::Key_A + 1));
    if (ke->key() == Qt::Key_Escape)
        ch = QChar(char16_t(27));
    if (ch.isNull())
        return false; // arrows and pages scroll through the bar's own handling
    switch (ch.unicode()) {
    case 1:
        SelectAll();
        break;
    case 3:
    case 24:
        CopyToClipboard(); // read-only: cutting copies
        break;
    case 27:
        hasSelection_ = false;
        paintBox_->repaint();
        break;
    default:
        break;
    }
    if (OnKeyPress) {
        OnKeyPress(this, ch);
        // A null character after OnKeyPress consumes the event; otherwise it goes on to the bar.
        if (ch.isNull())
            return true;
    }
    return false;
}
