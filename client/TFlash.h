#pragma once
// The splash window shown for a second at start-up.

#include <QDialog>

class QTimer;
class TRotateLabel;
class TqelBlotter;

class TFlash : public QDialog {
public:
    explicit TFlash(QWidget* owner);

    TqelBlotter* qelBlotter1;
    TRotateLabel *TitleLabel, *BuildLabel;
    QTimer* Timer1;
};

// "Build 133" and "Zelvik Mail 32 2.30", as the splash and About windows show them.
std::string BuildText();
std::string TitleText();

// Fills window with a grey blotter frame (border 8) and returns the layout inside it.
class BlotterPanel;
class QVBoxLayout;
QVBoxLayout* FillWithGreyBlotter(QWidget* window, BlotterPanel* frame, const char* name);

// A label of the splash and About windows: Arial bold of the given pixel height, silver.
TRotateLabel* MakeTitleLabel(QWidget* parent, const char* name, int pixelHeight);
