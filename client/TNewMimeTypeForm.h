#pragma once
// "Define new MIME type": asks for a MIME type's major and minor type, its
// description and its default extension.

#include "client/TSettingsDialog.h"
#include "store/records/TMimeTypeEntry.h"

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;

class TNewMimeTypeForm : public TSettingsDialog {
    Q_OBJECT
public:
    explicit TNewMimeTypeForm(QWidget* owner);

    QLabel* Label1;
    QComboBox* MajorLB;
    QLabel* Label2;
    QLineEdit* MinorEdt;
    QLabel* Label3;
    QLineEdit* DescriptionEdt;
    QLabel* Label4;
    QLineEdit* ExtensionEdt;

    // Presets the fields; majorIndex into the six major types.
    void Preset(int majorIndex, const std::string& minor, const std::string& extension, const std::string& description);
    // The major type chosen, "/", the minor type typed.
    std::string BuiltType() const;
    // A table row of the fields, with the given viewer.
    TMimeTypeEntry Row(std::uint8_t userViewer, const std::string& viewer) const;

protected:
    // BitBtn1Click: a minor type is needed.
    bool CheckAll() override;
};
