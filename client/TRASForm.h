#pragma once
// "RAS Setup": the dial-up entry, its user name and password (kept by the
// dial-up service), the dial mode, dialling and hanging up by hand, and
// "Use the following dialup connection:", which makes the mail check and the
// sends dial before and hang up after. One lives as long as the main window.

#include "client/TSettingsDialog.h"
#include "client/core/DialUpSession.h"

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct ClientContext;

class TRASForm : public TSettingsDialog {
    Q_OBJECT
public:
    // panel2 writes the main window's status panel.
    TRASForm(QWidget* owner, DialUpService& service, std::function<void(const QString&)> panel2);
    ~TRASForm() override;

    QGroupBox* GroupBox1;
    QCheckBox* UseRASChkBox;
    QComboBox* PhoneBookEntries;
    QLabel *Label1, *Label2, *Label3, *DialStatus;
    QLineEdit *UserName, *Password;
    QGroupBox* optDialMode;
    QPushButton *DialBtn, *HangBtn, *Button3, *Button4, *SaveChanges;

    // The item index of optDialMode: 0 "Sync", 1 "Async".
    int DialModeIndex() const;
    void SetDialModeIndex(int index);

    // -1 when the dial failed, 0 otherwise.
    int Dial();
    // Hangs up only the connection this program dialled.
    void HangUp();

    void PhoneBookEntriesChange();
    void DialBtnClick();
    void HangBtnClick();
    void Button3Click();
    void Button4Click();
    void SaveChangesClick();

    DialUpSession& Session() { return session_; }

    // How a blocking dial waits: a small modal window with Stop.
    static const char* const DialWaitName;

protected:
    // "OK": hangs up a connection dialled from here and writes the choices.
    bool CheckAll() override;

private:
    void FormCreate();
    void FromSession();
    void ToSession();
    void WaitForDial();

    DialUpSession session_;
    std::function<void(const QString&)> panel2_;
    QButtonGroup* modes_;
    QDialog* wait_ = nullptr;
};

// The dial before a mail check or a send, when dial-up is there and in use
// (always the blocking dial), and the hang-up after it of what it dialled.
void DialBeforeTransfer(ClientContext& context);
// The same, then `then` once the dial has ended (at once when none is made).
void DialBeforeTransfer(ClientContext& context, std::function<void()> then);
void HangUpAfterTransfer(ClientContext& context);
