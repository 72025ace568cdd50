#pragma once
// What every settings dialog shares: its window position under its key,
// restored when it is made and stored when it goes, and its button row.

#include <QDialog>
#include <string>
#include <utility>

class QDialogButtonBox;
class QPushButton;

class TSettingsDialog : public QDialog {
public:
    TSettingsDialog(QWidget* owner, const std::string& positionKey, const QString& caption, int helpContext);
    ~TSettingsDialog() override;

protected:
    // Adds the OK, Cancel and (when helpContext > 0) Help buttons below content.
    QDialogButtonBox* AddButtons(QLayout* content, const QString& okName = "OKBtn");
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    // Runs on OK; the dialog closes only when it returns true.
    virtual bool CheckAll() { return true; }
    // Restores the position once the layout has given the dialog its size.
    void RestorePosition();

private:
    std::string positionKey_;
    int helpContext_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// A new widget of kind W, made from args, with its objectName.
template <class W, class... Args>
W* NamedWidget(const char* objectName, Args&&... args)
{
    auto* w = new W(std::forward<Args>(args)...);
    w->setObjectName(objectName);
    return w;
}

// A line edit, its label and objectName in one call.
class QLineEdit;
class QFormLayout;
QLineEdit* AddEdit(QFormLayout* form, const char* objectName, const QString& label);

// The integer a field holds when all of it is one.
bool ReadInteger(const QString& text, int& value);

// The message for a port field whose text is no port (the description names
// the field, "the port used by your SMTP server."); empty for a port.
std::string PortFieldProblem(const QString& text, const std::string& description);
