#pragma once
// The signature editor: "signatur.def" and the Use signature setting.

#include "client/TSettingsDialog.h"

class QCheckBox;
class TqelSmoothBlotter;
class QLabel;
class QPlainTextEdit;
class QToolButton;

class TSignatureForm : public TSettingsDialog {
public:
    explicit TSignatureForm(QWidget* owner);

    QLabel* Label1;
    QPlainTextEdit* Memo1;
    TqelSmoothBlotter* qelSmoothBlotter1;
    QCheckBox* UseSignature;
    QToolButton *LoadBtn, *SaveBtn;

    void LoadBtnClick();
    void SaveBtnClick();
};

// The main window's Signature command.
bool RunSignatureDialog(QWidget* owner);

// The program folder's signature file (any letter case is found).
std::string SignatureFilePath();
