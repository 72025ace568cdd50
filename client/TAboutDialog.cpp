/*
 * Builds the About dialog and shows it modally, with three rotate labels set by the caller on a
 * grey blotter and a single OK button. The dialog restores its stored position when built and
 * saves it again when destroyed. ShowAboutDialog owns the dialog for the length of the modal run,
 * so the position is saved as soon as the run ends.
 */
#include "client/TAboutDialog.h"

#include "client/TFlash.h"
#include "controls/TRotateLabel.h"
#include "controls/TqelSmoothBlotter.h"
#include "platform/gui/DialogBorder.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/ModalRunner.h"
#include "platform/Version.h"
#include "store/views/FormPosition.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

TAboutDialog::TAboutDialog(QWidget* owner) : QDialog(owner)
{
    SetDialogBorder(this, BorderIcons::None, Qt::WindowStaysOnTopHint);
    setObjectName("AboutDialog");
    setWindowTitle(tr("About ZelvikMail 32"));
    setFixedSize(398, 234);
    qelSmoothBlotter1 = new TqelSmoothBlotter(this);
    QVBoxLayout* inner = FillWithGreyBlotter(this, qelSmoothBlotter1, "qelSmoothBlotter1");
    TitleLabel = MakeTitleLabel(qelSmoothBlotter1, "TitleLabel", 24);
    BuildLabel = MakeTitleLabel(qelSmoothBlotter1, "BuildLabel", 13);
    CopyrightLabel = MakeTitleLabel(qelSmoothBlotter1, "CopyrightLabel", 13);
    // The stretch factors 3, 1 and 1 give the title three fifths of the spare height and each
    // smaller label one fifth.
    inner->addWidget(TitleLabel, 3);
    inner->addWidget(BuildLabel, 1);
    inner->addWidget(CopyrightLabel, 1);
    auto* ok = new QPushButton(tr("OK"), qelSmoothBlotter1);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    // OK closes with result 1, the same value as QDialog::Accepted.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    inner->addWidget(ok, 0, Qt::AlignHCenter);
    Guarded([this] { RestoreFormPosition(this, "About"); });
}

TAboutDialog::~TAboutDialog()
{
    // The position is saved inside a catch-all because an exception leaving a destructor would end
    // the program.
    try {
        SaveFormPosition(this, "About");
    } catch (...) {
    }
}

void ShowAboutDialog(QWidget* owner)
{
    // The unique_ptr destroys the dialog, and with it saves its position, when this function
    // returns or throws.
    auto dialog = std::make_unique<TAboutDialog>(owner);
    dialog->BuildLabel->SetCaption(BuildText());
    dialog->TitleLabel->SetCaption(TitleText());
    dialog->CopyrightLabel->SetCaption(ZVK_COPYRIGHT);
    ModalRunner::ShowModal(dialog.get());
}
