#pragma once
// "RAS Setup": the dial-up entry, its user name and password (kept by the
// dial-up service), the dial mode, dialling and hanging up by hand, and
// "Use the following dialup connection:", which makes the mail check and the
// sends dial before and hang up after. One lives as long as the main window.

#include "client/TSettingsDialog.h"
#include "client/core/DialUpSession.h"

#include <QPointer>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class WaitCursor;
struct ClientContext;

class TRASForm : public TSettingsDialog {
    Q_OBJECT
public:
    // panel2 writes the main window's status panel; an empty text takes the
    // window's last status away (on OK with dial-up turned off).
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

    // The Dial button's dial: -1 when it failed, 0 otherwise; a dial in mode 0
    // shows its wait window modally until it has ended.
    int Dial();
    // The dial before a transfer (see DialUpSession::DialForTransfer); its
    // wait window is shown without a loop of its own, and then runs once
    // the dial has ended.
    void DialForTransfer(std::function<void()> then);
    // Hangs up only the connection this program dialled; done once the line has settled.
    void HangUp(std::function<void()> done = {});

    void PhoneBookEntriesChange();
    void DialBtnClick();
    void HangBtnClick();
    void Button3Click();
    void Button4Click();
    void SaveChangesClick();

    DialUpSession& Session() { return session_; }
    const DialUpSession& Session() const { return session_; }

    // How a blocking dial waits: a small modal window with Stop.
    static const char* const DialWaitName;

protected:
    // "OK": hangs up a connection dialled from here and writes the choices.
    bool CheckAll() override;

private:
    void FormCreate();
    // The list from the dial-up service, the stored entry chosen; false when it cannot be read.
    bool ShowEntries(const DialUpChoice& stored);
    void UseRASChkBoxClick(bool on);
    void FromSession();
    void ToSession();
    // The small window with Stop that a dial in mode 0 shows while it waits.
    QDialog* MakeWaitWindow();
    // The same, for a dial that does not wait in a loop: shown at once, and Stop ends the dial.
    void OpenWaitWindow();
    void CloseWaitWindow();
    void StoreChoice();

    DialUpSession session_;
    std::function<void(const QString&)> panel2_;
    QButtonGroup* modes_;
    QPointer<QDialog> wait_;
    bool ownsWait_ = false;
    bool blockingDial_ = false;
    std::unique_ptr<WaitCursor> busy_;
};

// Dial-up is there and chosen (as the window's check box shows it now).
bool DialUpInUse(const ClientContext& context);
// The dial before a mail check or a send, when dial-up is there and in use
// (always in mode 0): then runs once the dial has ended, at once when none
// is made.
void DialBeforeTransfer(ClientContext& context, std::function<void()> then);
// The hang-up after the transfer of what the dial made; done runs once the line has settled.
void HangUpAfterTransfer(ClientContext& context, std::function<void()> done);
// For callers that wait for nothing: the line settles after it returns.
void HangUpAfterTransfer(ClientContext& context);
