#pragma once
// The mail preferences: checking, sending, headers, browser and recorder.

#include "client/TSettingsDialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class TOptionsForm : public TSettingsDialog {
public:
    explicit TOptionsForm(QWidget* owner);

    void FillFromSettings();
    void CopyToSettings() const;

    QCheckBox *AutoCheckStart, *AutoCheckMail, *AutoAddAddress, *DeleteFromHost, *CheckBox6, *SaveSent, *AddTextToReply,
        *FullHeaders;
    QLineEdit *MinutesEdt, *tzEdt, *BrowserEdt, *SoundEdit;
    QPushButton *BrowseBtn, *SoundBtn;

protected:
    bool CheckAll() override; // the OK button's handler

private:
    void PickProgram(QLineEdit* target, const char* caption);
};
