#pragma once
// The UU decoding dialog: decodes the first uuencoded file in "zvktemp.uue"
// of the "uucode" folder (below the program folder) into that same folder,
// showing the names, the lines remaining and the outcome. It decodes once,
// right after it is first shown; Close is enabled when the pass has ended.
//
// A window that wants a message decoded calls DecodeLines with the text's lines.

#include <QDialog>
#include <array>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

class TUUdecode : public QDialog {
    Q_OBJECT
public:
    explicit TUUdecode(QWidget* owner);

    // Writes lines as plain text to "zvktemp.uue" in the "uucode" folder, shows
    // the dialog modally over owner (it decodes them), frees it and removes the
    // input file. Raises EInOutError when the folder or the input file cannot be
    // written; nothing is decoded then.
    static void DecodeLines(QWidget* owner, const std::vector<std::string>& lines);
    // Removes the input file, a copy of a message's text, that a decode left
    // (an ended or killed program); the start-up calls it.
    static void RemoveInput();

    // The "uucode" folder below the program folder, created when missing; ends in "/".
    static std::string Folder();
    static constexpr const char* InputName = "zvktemp.uue";

    // One decoding pass over the input file; shows its outcome.
    void DecodeClick();

    std::array<QLabel*, 4> FileNamesPanel{};
    std::array<QLabel*, 4> ProgressPanel{};
    std::array<QLabel*, 2> StatusPanel{};
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* CloseBtn = nullptr;

public slots:
    // Esc and the window's close only work once Close is enabled.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Fail(const std::string& text, bool resetProgress);

    bool decodeStarted_ = false;
};
