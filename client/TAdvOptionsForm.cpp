/*
 * Builds the Advanced Options dialog and copies its controls to and from Settings.AdvOptions. The
 * waste amount uses a spin box that keeps values within 25 to 200 kilobytes. While text is typed,
 * the box marks an unknown or out-of-range number as intermediate instead of refusing it, and
 * reading or fixing the text clamps it into that range. The other options are plain check boxes,
 * each tied to one field of the settings. The base dialog calls FillFromSettings and
 * CopyToSettings and supplies the buttons and the stored position.
 */
#include "client/TAdvOptionsForm.h"

#include "store/Settings.h"

#include <QCheckBox>
#include <algorithm>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// The waste is kept between 25 and 200 kilobytes and steps by 5.
constexpr int kLeastWaste = 25, kMostWaste = 200, kWasteStep = 5;
}

TWasteSpinBox::TWasteSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setRange(kLeastWaste, kMostWaste);
    setSingleStep(kWasteStep);
    // Text left out of range when editing ends is corrected to the nearest bound.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

// For example, "abc" is Invalid and refused while typing. An empty text, "10" and "300" are
// Intermediate, so "10" can still grow into "100".
QValidator::State TWasteSpinBox::validate(QString& input, int&) const
{
    bool ok = false;
    const int v = input.trimmed().toInt(&ok);
    if (!ok)
        return input.trimmed().isEmpty() ? QValidator::Intermediate : QValidator::Invalid;
    return (v >= kLeastWaste && v <= kMostWaste) ? QValidator::Acceptable : QValidator::Intermediate;
}

// The value comes from the edit's text rather than value(), so a number typed but not yet
// committed still counts: "300" gives 200 and "x" gives 25.
int TWasteSpinBox::CurrentWaste() const { return valueFromText(lineEdit()->text()); }

// fixup rewrites the text as the clamped number, so "250" becomes "200".
void TWasteSpinBox::fixup(QString& input) const { input = QString::number(valueFromText(input)); }

int TWasteSpinBox::valueFromText(const QString& text) const
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Text that is not a number becomes the least waste of 25.
    if (!ok)
        return kLeastWaste;
    return std::clamp(v, kLeastWaste, kMostWaste);
}

// The dialog is registered under its object name and title with help context 44.
TAdvOptionsForm::TAdvOptionsForm(QWidget* owner) : TSettingsDialog(owner, "AdvOptionsForm", tr("Advanced Options"), 44)
{
    auto* content = new QVBoxLayout;
    const auto check = [](QVBoxLayout* box, const char* name, const QString& caption) {
        auto* c = new QCheckBox(caption);
        c->setObjectName(name);
        box->addWidget(c);
        return c;
    };
    auto* exitBox = new QGroupBox(tr("Program Exit"));
    auto* exitLayout = new QVBoxLayout(exitBox);
    auto* wasteForm = new QFormLayout;
    WasteEdt = new TWasteSpinBox;
    WasteEdt->setObjectName("WasteEdt");
    wasteForm->addRow(tr("Amount of waste in KiloBytes before compressing mailboxes:"), WasteEdt);
    exitLayout->addLayout(wasteForm);
    SaveOpenWindows = check(exitLayout, "SaveOpenWindows", tr("Save open windows on exit"));
    CheckBox5 = check(exitLayout, "CheckBox5", tr("Empty trash on exit"));
    content->addWidget(exitBox);

    auto* advBox = new QGroupBox(tr("Advanced:"));
    auto* adv = new QVBoxLayout(advBox);
    CheckBox1 = check(adv, "CheckBox1", tr("Filter incoming message on receipt"));
    CheckBox2 = check(adv, "CheckBox2", tr("Check for new mail when sending messages"));
    CheckBox3 = check(adv, "CheckBox3", tr("Use the kill file when retrieving messages"));
    CheckBox4 = check(adv, "CheckBox4", tr("Put the program icon in the system tray when minimized"));
    CheckBox6 = check(adv, "CheckBox6", tr("Request a delivery receipt when sending mail messages"));
    content->addWidget(advBox);

    AddButtons(content, "BitBtn1");
    // The position is restored only after all controls exist, so the stored size applies to the
    // finished layout.
    RestorePosition();
}

void TAdvOptionsForm::FillFromSettings()
{
    const auto& a = Settings.AdvOptions;
    // A stored value outside the range is clamped before it is shown, so 500 appears as 200.
    WasteEdt->setValue(std::clamp(a.Waste, kLeastWaste, kMostWaste));
    SaveOpenWindows->setChecked(a.SaveOpenWindows);
    CheckBox5->setChecked(a.EmptyTrashOnExit);
    CheckBox1->setChecked(a.UseFilters);
    CheckBox2->setChecked(a.CheckWhenSending);
    CheckBox3->setChecked(a.UseKillFile);
    CheckBox4->setChecked(a.MinimizeToTray);
    CheckBox6->setChecked(a.DeliveryReceipt);
}

void TAdvOptionsForm::CopyToSettings() const
{
    auto& a = Settings.AdvOptions;
    // The waste is read through CurrentWaste, so uncommitted text in the box is taken clamped
    // instead of being lost.
    a.Waste = WasteEdt->CurrentWaste();
    a.SaveOpenWindows = SaveOpenWindows->isChecked();
    a.EmptyTrashOnExit = CheckBox5->isChecked();
    a.UseFilters = CheckBox1->isChecked();
    a.CheckWhenSending = CheckBox2->isChecked();
    a.UseKillFile = CheckBox3->isChecked();
    a.MinimizeToTray = CheckBox4->isChecked();
    a.DeliveryReceipt = CheckBox6->isChecked();
}
