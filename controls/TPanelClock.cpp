/*
 * A status-bar panel driven by a 200 ms timer. Each Tick compares what would be shown now with
 * what was last stored and repaints only on a difference: the time text and lock mask in clock
 * mode, the three percentages otherwise. paintEvent refreshes the stored time text and lays out
 * the cells through Cells. It then draws each cell with DrawCell as an optional bevel frame and
 * centred text. The time, lock and percentage values come from replaceable functions set in the
 * constructor. A left click switches the mode and swaps Hint with Hint2.
 */
#include "controls/TPanelClock.h"

#include "controls/LockKeyState.h"
#include "controls/PaletteColour.h"
#include "controls/PixelCanvas.h"
#include "platform/TextCodec.h"

#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <algorithm>

namespace {

const int TickMs = 200;
const int TimeTextCapacity = 20;
const char* const LockLabels[] = {"NUM", "CAPS", "SCRL"};
const char* const ResourceLabels[] = {"GDI:", "SYS:", "USR:"};

// The system's long time format without its time-zone field, which a clock cell has no room for.
QString LongTimeFormat()
{
    const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    // Drops every unquoted 't' and the spaces before it, so "HH:mm:ss t" becomes "HH:mm:ss"; quote
    // characters toggle the state and are kept.
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't') {
            while (!out.isEmpty() && out.back() == u' ')
                out.chop(1);
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

// The 3-D frame of a cell: upper-left edges in one colour, lower-right edges
// (their corner pixels included) in the other, width lines deep. Shrinks r to the inside.
void Frame3D(PixelCanvas& c, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width)
{
    int l = r.left(), t = r.top(), rt = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
    // Each pass draws one ring and steps inward; a 10×10 rectangle at the origin with width 1
    // leaves an inner 8×8 at (1,1).
    for (int i = 0; i < width; ++i) {
        c.PenColor = topLeft;
        c.MoveTo(l, b);
        c.LineTo(l, t);
        c.LineTo(rt, t);
        c.PenColor = bottomRight;
        c.LineTo(rt, b);
        c.LineTo(l - 1, b);
        ++l, ++t, --rt, --b;
    }
    r = QRect(l, t, rt + 1 - l, b + 1 - t);
}

} // namespace

TPanelClock::TPanelClock(QWidget* parent) : QWidget(parent)
{
    setObjectName("TPanelClock");
    lockSource_ = &LockKeyState::Read;
    timeSource_ = [] { return QTime::currentTime(); };
    // Nothing supplies these percentages on this platform; they read 0.
    resourceSource_ = [] { return std::array<int, 3>{0, 0, 0}; };
    alertFont_ = font();
    setMinimumWidth(clockWidth_);
    resize(219, 16);
    // Drives Tick through timerEvent until the destructor stops it.
    timer_.start(TickMs, this);
}

TPanelClock::~TPanelClock() { timer_.stop(); }

void TPanelClock::SetAlertFont(const QFont& f, const QColor& colour)
{
    alertFont_ = f;
    alertColor_ = colour;
    alertMatchFont_ = false;
    update();
}

void TPanelClock::SetAlertLevel(int percent)
{
    if (percent == alertLevel_)
        return;
    // The comparison uses the raw value, so 150 is stored as 100.
    alertLevel_ = std::clamp(percent, 0, 100);
    update();
}

void TPanelClock::SetAlertMatchFont(bool on)
{
    alertMatchFont_ = on;
    if (on) {
        alertFont_ = font();
        alertColor_ = Qt::red;
        update();
    }
}

void TPanelClock::SetBevel(TPanelBevel bevel)
{
    bevel_ = bevel;
    update();
}

void TPanelClock::SetBevelWidth(int width)
{
    bevelWidth_ = width;
    update();
}

void TPanelClock::SetClockWidth(int width)
{
    clockWidth_ = width;
    setMinimumWidth(std::max(0, width));
    update();
}

void TPanelClock::SetSpace(int space)
{
    space_ = space;
    update();
}

void TPanelClock::SetHint(const std::string& hint)
{
    hint_ = hint;
    setToolTip(BytesToScreen(hint));
}

void TPanelClock::SetColor(const QColor& colour) { SetPaletteColour(this, QPalette::Window, colour); }

void TPanelClock::SetBounds(const QRect& bounds)
{
    setGeometry(bounds.x(), bounds.y(), std::max(bounds.width(), clockWidth_), bounds.height());
}

void TPanelClock::SetPanelMode(TPanelMode mode)
{
    // Cleared even when the mode stays, so the next Tick sees a new time text and repaints.
    resourceValues_ = {0, 0, 0};
    timeText_.clear();
    if (mode == mode_)
        return;
    mode_ = mode;
    repaint();
    // Swap example: with Hint "A" and Hint2 "B", the control shows tooltip "B" and Hint2 becomes
    // "A".
    std::string other = Hint2;
    Hint2 = hint_;
    SetHint(other);
}

void TPanelClock::Click()
{
    if (AllowClick)
        SetPanelMode(mode_ == pmClock ? pmResources : pmClock);
}

QString TPanelClock::CurrentTimeText() const
{
    return QLocale::system().toString(timeSource_(), LongTimeFormat()).left(TimeTextCapacity);
}

void TPanelClock::Tick()
{
    if (mode_ == pmClock) {
        // Only lockMask_ is stored here; timeText_ is refreshed by paintEvent, so a change
        // triggers exactly one repaint.
        const int mask = lockSource_();
        if (CurrentTimeText() != timeText_ || mask != lockMask_) {
            lockMask_ = mask;
            repaint();
        }
    } else {
        const std::array<int, 3> values = resourceSource_();
        if (values != resourceValues_) {
            resourceValues_ = values;
            repaint();
        }
    }
}

void TPanelClock::timerEvent(QTimerEvent* e)
{
    // Other timers go to the base class.
    if (e->timerId() == timer_.timerId())
        Tick();
    else
        QWidget::timerEvent(e);
}

std::vector<TPanelClock::Cell> TPanelClock::Cells() const
{
    const int right = width(), h = height();
    auto cell = [h](int l, int r) { return QRect(l, 0, r - l, h); };
    std::vector<Cell> cells;
    // The three small cells share what is left; the last always ends Space short of the right edge.
    auto threeFrom = [&](int left, bool widthTest, auto textOf) {
        // Width 219, ClockWidth 96, Space 1: the time cell is 0..96, then w = 39 gives 97..136,
        // 137..176 and 177..218; in resource mode w = 72 gives 0..72, 73..145, 146..218.
        const int w = (right - left - 3 * space_) / 3;
        for (int k = 0; k < 3; ++k) {
            const int r = k == 2 ? right - space_ : std::min(left + w, right - space_);
            Cell c;
            c.Rect = cell(left, r);
            // Lock cells too narrow to hold both bevel sides are skipped; resource cells are
            // always drawn.
            c.Drawn = !widthTest || r - left > 2 * bevelWidth_;
            textOf(k, c);
            cells.push_back(c);
            left = r + space_;
        }
    };
    if (mode_ == pmClock) {
        Cell time;
        time.Rect = cell(0, std::min(right, clockWidth_));
        time.Text = timeText_;
        cells.push_back(time);
        threeFrom(clockWidth_ + space_, true, [this](int k, Cell& c) {
            if (lockMask_ & (1 << k))
                c.Text = QString::fromLatin1(LockLabels[k]);
        });
    } else {
        threeFrom(0, false, [this](int k, Cell& c) {
            c.Text = QString::fromLatin1(ResourceLabels[k]) + QString::number(resourceValues_[k]) + u'%';
            // With the default level 20, the 0% values from the default source are drawn in the
            // alert font.
            c.Alert = resourceValues_[k] < alertLevel_;
        });
    }
    return cells;
}

void TPanelClock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PixelCanvas canvas(painter);
    canvas.FillRect(0, 0, width(), height(), Color());
    if (mode_ == pmClock)
        timeText_ = CurrentTimeText();
    else if (alertMatchFont_) {
        alertFont_ = font();
        alertColor_ = Qt::red;
    }
    for (const Cell& c : Cells())
        if (c.Drawn)
            DrawCell(painter, canvas, c);
}

void TPanelClock::DrawCell(QPainter& painter, PixelCanvas& canvas, const Cell& cell)
{
    QRect inner = cell.Rect;
    if (bevel_ != bvNone) {
        const QColor shadow = palette().color(QPalette::Dark), light = palette().color(QPalette::Light);
        const bool lowered = bevel_ == bvLowered;
        Frame3D(canvas, inner, lowered ? shadow : light, lowered ? light : shadow, bevelWidth_);
    }
    const QFont& f = cell.Alert ? alertFont_ : font();
    const QFontMetrics fm(f);
    // Text is centred in the inner area but kept at least one pixel from its left and top edges.
    const int x = inner.left() + std::max((inner.width() - fm.horizontalAdvance(cell.Text)) / 2, 1);
    const int y = inner.top() + std::max((inner.height() - fm.height()) / 2, 1);
    canvas.FillRect(inner.left(), inner.top(), inner.left() + inner.width(), inner.top() + inner.height(), Color());
    if (!cell.Text.isEmpty() && inner.width() > 0 && inner.height() > 0) {
        painter.save();
        painter.setClipRect(inner);
        painter.setFont(f);
        painter.setPen(cell.Alert ? alertColor_ : palette().color(QPalette::WindowText));
        painter.drawText(x, y + fm.ascent(), cell.Text);
        painter.restore();
    }
    const int keptRight = cell.Rect.left() + cell.Rect.width();
    // Fills the Space gap after the cell with the background when it lies inside the widget.
    if (space_ > 0 && keptRight + space_ <= width())
        canvas.FillRect(keptRight, cell.Rect.top(), keptRight + space_, cell.Rect.top() + cell.Rect.height(), Color());
}

void TPanelClock::mousePressEvent(QMouseEvent* e)
{
    pressed_ = e->button() == Qt::LeftButton;
    QWidget::mousePressEvent(e);
}

void TPanelClock::mouseReleaseEvent(QMouseEvent* e)
{
    // A click needs a left press on this control and a left release inside it.
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    QWidget::mouseReleaseEvent(e);
    if (click)
        Click();
}
