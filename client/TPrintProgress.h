#pragma once
// The print progress dialog: prints a list of text lines on the shared
// printer as one job, each line after a left margin of ten blanks and
// wrapped at the right edge, showing a progress bar and offering Cancel. It starts printing once it has been
// drawn and closes itself with the result OK when the job has ended.
//
// Callers run the print dialog first (RunPrintDialog), build the lines to
// print (PrintHeadings.h adds the heading lines a message gets) and call Print.
// The dialog keeps its own copy of the lines, so nothing added for printing
// reaches the caller's text.

#include <QDialog>
#include <QFont>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPrinter;
class QPushButton;

class TPrintProgress : public QDialog {
    Q_OBJECT
public:
    // Prints on printer, the program's shared printer unless another is given.
    explicit TPrintProgress(QWidget* owner, QPrinter* printer = nullptr);

    // The print dialog on the shared printer, over owner; true when confirmed.
    static bool RunPrintDialog(QWidget* owner);

    // One print job of lines in font, in a modal progress dialog over owner.
    // A job that cannot be started or written raises its error in a message
    // box; the dialog then stays open until the user closes it.
    static void Print(QWidget* owner, std::vector<std::string> lines, const QFont& font);

    static constexpr const char* DocumentName = "Zelvik Mail pring job";

    std::vector<std::string> PrintLines;
    QFont PrintFont;
    bool Cancelled = false;

    QLabel* Label1 = nullptr;
    QFrame* BkPanel = nullptr;
    QFrame* StatusBar = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The print job; runs once after the dialog is first shown.
    void WMStartPrint();
    void CancelBtnClick() { Cancelled = true; }

public slots:
    // While printing, closing the dialog cancels the job instead.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void PrintAll();

    QPrinter* printer_;
    bool started_ = false;
    bool printing_ = false;
};
