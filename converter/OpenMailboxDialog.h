#pragma once
// The utility's "Open mailbox file" dialog. Its filters keep the meaning they
// have on the system they come from: "*." is a file without an extension and
// "*.*" every file. A typed name gets ".mbx" only when there is no file of
// the name as typed.

#include <QFileDialog>

class OpenMailboxDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit OpenMailboxDialog(QWidget* parent = nullptr);

    // 1-based, as the filter list counts: 3 is Netscape, 4 Pegasus. It keeps
    // the user's last choice between jobs.
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int index);

    // The chosen file, or an empty string when the dialog was cancelled.
    std::string Execute();

public slots:
    void accept() override;

private:
    int filterIndex_ = 1;
};
