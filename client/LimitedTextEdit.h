#pragma once
// A plain-text editor that holds at most a given number of characters:
// typing stops at the limit and a paste or drop is cut to what still fits.
// Text set by the program is not limited.

#include <QPlainTextEdit>

class LimitedTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LimitedTextEdit(QWidget* parent = nullptr);

    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int n) { maxLength_ = n; }
    // Characters that may still be put in place of the selection.
    int Room() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int maxLength_;
};
