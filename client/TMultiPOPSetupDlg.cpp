/*
 * Edits the five additional POP3 accounts kept in Settings.MultiPOP, one tab per account.
 * FillFromSettings copies the settings into the widgets, and CopyToSettings copies them back.
 * CheckAll blocks OK while any page's port fails PortFieldProblem. Toggling a page's use box runs
 * MultiPOPUseClick, which unticks the box and warns when any of the four edits is empty; the
 * unchecking_ flag keeps that unticking from running the test a second time.
 */
#include "client/TMultiPOPSetupDlg.h"

#include "platform/gui/MessageService.h"
#include "platform/TextCodec.h"
#include "store/Settings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

TMultiPOPSetupDlg::TMultiPOPSetupDlg(QWidget* owner)
    : TSettingsDialog(owner, "MultiPOPSetup", tr("Multi POP3 setup"), 48)
{
    auto* content = new QVBoxLayout;
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName("PageControl1");
    // Five short tabs fit side by side: the dialog is as wide as they need, no scroll arrows.
    PageControl1->tabBar()->setUsesScrollButtons(false);
    PageControl1->tabBar()->setElideMode(Qt::ElideNone);
    content->addWidget(PageControl1);
    // n runs from 1 to 5 so the object names end in 1 to 5, while Pages is indexed from 0.
    for (int n = 1; n <= 5; ++n) {
        Page& p = Pages[n - 1];
        auto* tab = new QWidget;
        auto* form = new QFormLayout(tab);
        const std::string num = std::to_string(n);
        // For n = 3, name("POP3Port") gives "POP3Port3".
        const auto name = [&](const char* base) { return QString::fromStdString(base + num); };
        p.Server = new QLineEdit;
        p.Server->setObjectName(name("POP3Server"));
        form->addRow(tr("POP3 Server:"), p.Server);
        auto* portRow = new QHBoxLayout;
        p.Port = new QLineEdit;
        p.Port->setObjectName(name("POP3Port"));
        portRow->addWidget(p.Port);
        portRow->addWidget(new QLabel(tr("(Default = 110)")));
        form->addRow(tr("POP3 Port:"), portRow);
        p.UserID = new QLineEdit;
        p.UserID->setObjectName(name("POP3UserID"));
        form->addRow(tr("User ID:"), p.UserID);
        p.Password = new QLineEdit;
        p.Password->setObjectName(name("POP3Password"));
        p.Password->setEchoMode(QLineEdit::Password);
        form->addRow(tr("Password:"), p.Password);
        p.Use = new QCheckBox(tr("Get mail from this server"));
        p.Use->setObjectName(name("MultiPOPUse"));
        form->addRow(p.Use);
        p.DeleteFromHost = new QCheckBox(tr("Delete retrieved messages from host."));
        p.DeleteFromHost->setObjectName(name("DeleteFromHost"));
        form->addRow(p.DeleteFromHost);
        // A box is as wide as its text: a click beside it does not tick it.
        for (QCheckBox* box : {p.Use, p.DeleteFromHost})
            box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        PageControl1->addTab(tab, tr("Server %1").arg(n));
        // n is captured by value so each box tests its own page. The signal fires on ticking and
        // unticking alike, and also when setChecked is called from code.
        connect(p.Use, &QCheckBox::toggled, this, [this, n] { MultiPOPUseClick(n - 1); });
    }
    AddButtons(content);
    RestorePosition();
}

void TMultiPOPSetupDlg::MultiPOPUseClick(int page)
{
    // The setChecked(false) below emits toggled again; without this flag the test would run inside
    // itself.
    if (unchecking_)
        return;
    const Page& p = Pages[page];
    // The loop stops at the first empty field, so one warning is given however many fields are
    // empty. A field holding only spaces counts as filled.
    for (const QLineEdit* e : {p.Server, p.Port, p.UserID, p.Password}) {
        if (e->text().isEmpty()) {
            unchecking_ = true;
            p.Use->setChecked(false);
            unchecking_ = false;
            MessageService::MessageDlg("You must fill in all the fields to log onto the server", MsgDlgType::Warning,
                                       mbOK);
            return;
        }
    }
}

bool TMultiPOPSetupDlg::CheckAll()
{
    // Pages are checked in order. The first bad port brings its tab to the front, warns, focuses
    // the field and blocks OK; later pages are not checked.
    for (int i = 0; i < 5; ++i) {
        // An empty string from PortFieldProblem means the port text is acceptable.
        const std::string problem = PortFieldProblem(Pages[i].Port->text(), "the port used by your POP3 server.");
        if (problem.empty())
            continue;
        PageControl1->setCurrentIndex(i);
        MessageService::MessageDlg(problem, MsgDlgType::Warning, mbOK);
        Pages[i].Port->setFocus();
        return false;
    }
    return true;
}

void TMultiPOPSetupDlg::FillFromSettings()
{
    for (int i = 0; i < 5; ++i) {
        const auto& acc = Settings.MultiPOP[i];
        Page& p = Pages[i];
        // The edits first: filling the box runs its test on them.
        p.Server->setText(BytesToScreen(acc.Server));
        p.Port->setText(QString::number(acc.Port));
        p.UserID->setText(BytesToScreen(acc.UserID));
        p.Password->setText(BytesToScreen(acc.Password));
        // Because the edits are already filled, a stored account marked in use but lacking a field
        // comes up unticked, after a warning.
        p.Use->setChecked(acc.Use);
        p.DeleteFromHost->setChecked(acc.DeleteFromHost);
    }
}

void TMultiPOPSetupDlg::CopyToSettings() const
{
    for (int i = 0; i < 5; ++i) {
        auto& acc = Settings.MultiPOP[i];
        const Page& p = Pages[i];
        acc.Server = ScreenToBytes(p.Server->text());
        // The port is parsed from the text into acc.Port; the other text fields go back from
        // screen text to bytes.
        ReadInteger(p.Port->text(), acc.Port);
        acc.UserID = ScreenToBytes(p.UserID->text());
        acc.Password = ScreenToBytes(p.Password->text());
        acc.Use = p.Use->isChecked();
        acc.DeleteFromHost = p.DeleteFromHost->isChecked();
    }
}
