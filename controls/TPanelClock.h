#pragma once
// A status-bar clock: a framed cell with the time and three cells that show
// "NUM", "CAPS" and "SCRL" while those lock keys are on; or, in its second
// mode, three resource percentages. A click can switch between the modes.

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QTime>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

class PixelCanvas;

enum TPanelBevel { bvNone, bvLowered, bvRaised };
enum TPanelMode { pmClock, pmResources };

class TPanelClock : public QWidget {
public:
    explicit TPanelClock(QWidget* parent = nullptr);
    ~TPanelClock() override;

    QFont AlertFont() const { return alertFont_; }
    QColor AlertFontColor() const { return alertColor_; }
    // A percentage below AlertLevel is drawn in this font; AlertMatchFont goes off.
    void SetAlertFont(const QFont& font, const QColor& colour);
    int AlertLevel() const { return alertLevel_; }
    // Kept within 0..100.
    void SetAlertLevel(int percent);
    bool AlertMatchFont() const { return alertMatchFont_; }
    // On: the alert font is the control's font in red.
    void SetAlertMatchFont(bool on);
    // A click switches PanelMode.
    bool AllowClick = true;
    TPanelBevel Bevel() const { return bevel_; }
    void SetBevel(TPanelBevel bevel);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int width);
    // Width of the time cell, and the smallest width of the control.
    int ClockWidth() const { return clockWidth_; }
    void SetClockWidth(int width);
    int Space() const { return space_; }
    void SetSpace(int space);
    TPanelMode PanelMode() const { return mode_; }
    void SetPanelMode(TPanelMode mode);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    // Exchanged with Hint at every change of PanelMode.
    std::string Hint2;
    QColor Color() const { return palette().color(QPalette::Window); }
    void SetColor(const QColor& colour);

    // Moves and sizes the control, never narrower than ClockWidth.
    void SetBounds(const QRect& bounds);
    // What a click does.
    void Click();

    // Where the time, the lock states and the percentages come from; tests set their own.
    void SetLockKeySource(std::function<int()> source) { lockSource_ = std::move(source); }
    void SetTimeSource(std::function<QTime()> source) { timeSource_ = std::move(source); }
    void SetResourceSource(std::function<std::array<int, 3>()> source) { resourceSource_ = std::move(source); }

    // One timer step: repaints when what is shown has changed.
    void Tick();
    // The current time in the system's long time format, at most 20 characters.
    QString CurrentTimeText() const;

    // One cell as the next painting lays it out (right and bottom excluded from Rect).
    struct Cell {
        QRect Rect;
        QString Text;
        bool Drawn = true;
        bool Alert = false;
    };
    std::vector<Cell> Cells() const;
    int LockMask() const { return lockMask_; }
    const QString& TimeText() const { return timeText_; }
    const std::array<int, 3>& ResourceValues() const { return resourceValues_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void DrawCell(QPainter& painter, PixelCanvas& canvas, const Cell& cell);

    QFont alertFont_;
    QColor alertColor_{Qt::red};
    int alertLevel_ = 20;
    bool alertMatchFont_ = true;
    TPanelBevel bevel_ = bvLowered;
    int bevelWidth_ = 1;
    int clockWidth_ = 96;
    int space_ = 1;
    TPanelMode mode_ = pmClock;
    std::string hint_;

    int lockMask_ = 0;
    QString timeText_;
    std::array<int, 3> resourceValues_{0, 0, 0};
    std::function<int()> lockSource_;
    std::function<QTime()> timeSource_;
    std::function<std::array<int, 3>()> resourceSource_;
    QBasicTimer timer_;
    bool pressed_ = false;
};
