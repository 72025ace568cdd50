#pragma once
// The advanced options: exit behaviour, filters, kill list, tray, receipts.

#include "client/TSettingsDialog.h"

#include <QSpinBox>

class QCheckBox;

// The waste field: arrows step by 5 within 25 to 200; a typed value outside
// that range is brought into it when the field is left, and a text that is no
// number counts as the lowest value.
class TWasteSpinBox : public QSpinBox {
public:
    explicit TWasteSpinBox(QWidget* parent = nullptr);
    // The value the field's text stands for now, typed or not.
    int CurrentWaste() const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    int valueFromText(const QString& text) const override;
};

class TAdvOptionsForm : public TSettingsDialog {
public:
    explicit TAdvOptionsForm(QWidget* owner);

    void FillFromSettings();
    void CopyToSettings() const;

    TWasteSpinBox* WasteEdt;
    QCheckBox *SaveOpenWindows, *CheckBox5, *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox6;
};
