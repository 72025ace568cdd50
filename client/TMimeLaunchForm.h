#pragma once
// "MIME Viewer Apllication": asks for the viewer program of a MIME type that
// has none, and the one road by which the windows view a file of a type.

#include "client/TSettingsDialog.h"

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class TMimeManager;

class TMimeLaunchForm : public TSettingsDialog {
    Q_OBJECT
public:
    explicit TMimeLaunchForm(QWidget* owner);

    QLabel* Prompt;
    QLabel* Label1;
    // The program path; left empty, the desktop's default application views the file.
    QLineEdit* ApplicationEdt;
    QPushButton* ChangeBtn;

    void ChangeBtnClick();

    // Views file as type: with the type's viewer when it has one, else after
    // asking for one (which is then stored for the type). Failures are told.
    static void ViewFile(QWidget* owner, TMimeManager& table, const std::string& file, const std::string& type);
    // The file dialog that picks a viewer program; empty when cancelled.
    static std::string PickViewer();

protected:
    // BitBtn1Click: an empty path or one naming an existing file closes the dialog.
    bool CheckAll() override;
};
