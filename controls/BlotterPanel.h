#pragma once
// What both blotter panels share: a panel whose border keeps child controls
// inside the frame and whose colour is the colour of the field. The panel's
// own bevels and caption are never drawn.

#include <QColor>
#include <QWidget>

class BlotterPanel : public QWidget {
public:
    explicit BlotterPanel(QWidget* parent = nullptr);

    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width);
    QColor Color() const { return color_; }
    void SetColor(const QColor& colour);

private:
    int borderWidth_ = 0;
    QColor color_;
};
