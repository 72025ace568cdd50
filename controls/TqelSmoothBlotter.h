#pragma once
// A panel framed as a desk blotter; the frame is built off screen and
// reaches the screen in one copy, so it never flickers.

#include "controls/BlotterPanel.h"

class TqelSmoothBlotter : public BlotterPanel {
public:
    explicit TqelSmoothBlotter(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
