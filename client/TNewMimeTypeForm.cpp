/*
 * A dialog that defines a MIME type from a major type picked from MimeTypeTexts' list, a typed
 * minor type, a description and a default extension, all laid out on one grid. Preset loads
 * existing values into the fields. BuiltType and Row turn the fields into the type text and a
 * table entry through MimeTypeTexts. CheckAll accepts the dialog only once a minor type has been
 * typed.
 */
#include "client/TNewMimeTypeForm.h"

#include "client/core/MimeTypeTexts.h"
#include "platform/gui/MessageService.h"
#include "platform/TextCodec.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Characters a person may type into each field.
constexpr int kMinorChars = 25, kDescriptionChars = 30, kExtensionChars = 3;

// The line edit cuts anything longer than maxLength, whether it is typed, pasted or set by Preset,
// so a minor type of more than 25 characters keeps its first 25.
QLineEdit* Edit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = NamedWidget<QLineEdit>(name, parent);
    e->setMaxLength(maxLength);
    return e;
}
} // namespace

TNewMimeTypeForm::TNewMimeTypeForm(QWidget* owner)
    : TSettingsDialog(owner, "NewMimeTypeForm", tr("Define new MIME type"), 14)
{
    auto* grid = new QGridLayout;
    Label1 = NamedWidget<QLabel>("Label1", tr("MIME type:"), this);
    MajorLB = NamedWidget<QComboBox>("MajorLB", this);
    for (const auto& major : MimeTypeTexts::MajorTypes())
        MajorLB->addItem(QString::fromStdString(major));
    MajorLB->setCurrentIndex(0);
    Label2 = NamedWidget<QLabel>("Label2", "/", this);
    MinorEdt = Edit(this, "MinorEdt", kMinorChars);
    Label3 = NamedWidget<QLabel>("Label3", tr("Description:"), this);
    DescriptionEdt = Edit(this, "DescriptionEdt", kDescriptionChars);
    Label4 = NamedWidget<QLabel>("Label4", tr("Default extension:"), this);
    ExtensionEdt = Edit(this, "ExtensionEdt", kExtensionChars);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(MajorLB, 0, 1);
    grid->addWidget(Label2, 0, 2);
    grid->addWidget(MinorEdt, 0, 3);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(DescriptionEdt, 1, 1, 1, 3);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(ExtensionEdt, 2, 1);
    // The buttons the base dialog adds are renamed here; the help button is renamed only when the
    // base created one.
    AddButtons(grid, "BitBtn1");
    CancelButton()->setObjectName("BitBtn2");
    if (auto* help = findChild<QPushButton*>("HelpBtn"))
        help->setObjectName("BitBtn3");
    RestorePosition();
}

void TNewMimeTypeForm::Preset(int majorIndex, const std::string& minor, const std::string& extension,
                              const std::string& description)
{
    MajorLB->setCurrentIndex(majorIndex);
    MinorEdt->setText(BytesToScreen(minor));
    ExtensionEdt->setText(BytesToScreen(extension));
    DescriptionEdt->setText(BytesToScreen(description));
}

std::string TNewMimeTypeForm::BuiltType() const
{
    // MajorLB's current index selects the major type, so Preset's majorIndex and this index must
    // count the same list.
    return MimeTypeTexts::BuildType(MajorLB->currentIndex(), ScreenToBytes(MinorEdt->text()));
}

TMimeTypeEntry TNewMimeTypeForm::Row(std::uint8_t userViewer, const std::string& viewer) const
{
    return MimeTypeTexts::NewRow(BuiltType(), ScreenToBytes(ExtensionEdt->text()),
                                 ScreenToBytes(DescriptionEdt->text()), userViewer, viewer);
}

// An empty minor type blocks acceptance, and its field gets focus before the message so the user
// can type there at once.
bool TNewMimeTypeForm::CheckAll()
{
    if (!MinorEdt->text().isEmpty())
        return true;
    MinorEdt->setFocus();
    MessageService::ShowMessage("You must specify a MIME minor type");
    return false;
}
