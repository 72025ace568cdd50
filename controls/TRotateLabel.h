#pragma once
// A label whose caption is drawn at any angle, centred in the label, with
// optional 3-D shade copies behind it or a filled box turned with the text.

#include "controls/TLabelStyle.h"

#include <QColor>
#include <QPoint>
#include <QPolygon>
#include <QWidget>
#include <string>

class TRotateLabel : public QWidget {
public:
    explicit TRotateLabel(QWidget* parent = nullptr);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TLabelStyle& LabelStyle() { return style_; }
    const TLabelStyle& LabelStyle() const { return style_; }
    // Copies the settings of style.
    void SetLabelStyle(const TLabelStyle& style);
    // True: nothing behind the text; False: a box in Color turned with the text, and no shades.
    bool MyTransparent() const { return myTransparent_; }
    void SetMyTransparent(bool on);
    QColor Color() const { return palette().color(QPalette::Window); }
    void SetColor(const QColor& colour);
    QColor FontColor() const { return palette().color(QPalette::WindowText); }
    void SetFontColor(const QColor& colour);

    // Where the caption's unturned top-left corner goes so that the turned text is centred.
    QPoint TextOrigin() const;
    // The corners of the background box, as filled when MyTransparent is False.
    QPolygon BackgroundBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString ScreenCaption() const;

    std::string caption_;
    TLabelStyle style_;
    bool myTransparent_ = true;
};
