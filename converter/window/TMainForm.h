#pragma once
// The utility's one window: a status box and a button per job.

#include "converter/JobKind.h"

#include <QWidget>
#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class OpenMailboxDialog;

class TMainForm : public QWidget {
    Q_OBJECT
public:
    // The application title: the caption of the utility's message boxes.
    static constexpr const char* ApplicationTitle = "Zelvik Mail 32 mailbox conversion - repair utility";
    static constexpr const char* Caption = "Zelvik Mail mailbox conversion / repair utility";

    explicit TMainForm(QWidget* parent = nullptr);

    // Tests answer the open dialog and the error box through these; by
    // default the dialog and a message box are shown.
    std::function<std::string(int filterIndex)> OnChooseFile;
    std::function<void(const std::string& text)> OnShowError;

    unsigned char Busy = 0;

    QGroupBox* GroupBox1;
    QLabel *Label1, *Label2, *Label3;
    QLabel *StatusLabel, *Doing, *IndexedLabel;
    QPushButton *Button1, *Button2, *Button3, *NetscapeBtn, *PegasusBtn, *BitBtn1;
    // Made when a job shows it and gone once it has been answered, so that
    // its watch of the folder ends before the job writes there; null between.
    OpenMailboxDialog* OpenDialog1 = nullptr;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void NetscapeBtnClick();
    void PegasusBtnClick();
    void BitBtn1Click();
    void DisableButtons();
    void EnableButtons();
    // A termination signal: open dialogs and boxes answer as Cancel, and the
    // window closes as Close does, after the running job when there is one.
    void EndBySignal();

protected:
    void closeEvent(QCloseEvent* event) override; // FormCloseQuery
    void showEvent(QShowEvent* event) override;

private:
    void RunJob(JobKind kind);
    // The open dialog's answer: the chosen file, or empty when it was cancelled.
    std::string ChooseFile();
    void SetButtonsEnabled(bool enabled);
    void ShowError(const std::string& text);
    bool centred_ = false;
    int filterIndex_ = 1; // the open dialog's filter, kept between jobs
    bool endRequested_ = false;
};
