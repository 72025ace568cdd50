#pragma once
// The five additional POP3 accounts, one page each.

#include "client/TSettingsDialog.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QTabWidget;

class TMultiPOPSetupDlg : public TSettingsDialog {
public:
    explicit TMultiPOPSetupDlg(QWidget* owner);

    void FillFromSettings();
    void CopyToSettings() const;

    struct Page {
        QLineEdit *Server, *Port, *UserID, *Password;
        QCheckBox *Use, *DeleteFromHost;
    };
    std::array<Page, 5> Pages; // POP3Server1.. at index 0
    QTabWidget* PageControl1;

protected:
    bool CheckAll() override;

private:
    // Whenever a page's use box changes: all four fields must be filled.
    void MultiPOPUseClick(int page);
    bool unchecking_ = false;
};
