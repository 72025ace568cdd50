#pragma once
// "About ZelvikMail 32".

#include <QDialog>

class TRotateLabel;
class TqelSmoothBlotter;

class TAboutDialog : public QDialog {
public:
    explicit TAboutDialog(QWidget* owner);
    ~TAboutDialog() override;

    TqelSmoothBlotter* qelSmoothBlotter1;
    TRotateLabel *TitleLabel, *BuildLabel, *CopyrightLabel;
};

// The About command: the dialog with the product name, version, build and copyright.
void ShowAboutDialog(QWidget* owner);
