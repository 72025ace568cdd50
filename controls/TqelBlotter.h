#pragma once
// A panel framed as a desk blotter, drawn straight onto the panel.

#include "controls/BlotterPanel.h"

class TqelBlotter : public BlotterPanel {
public:
    explicit TqelBlotter(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
