#include "client/MailCheckCommand.h"

#include "client/ClientContext.h"
#include "client/TGetMailForm.h"
#include "platform/gui/Guarded.h"
#include "platform/gui/ModalRunner.h"
#include "platform/TextCodec.h"
#include "store/Settings.h"
#include "store/TNMailBox.h"

#include <QCoreApplication>
#include <QLabel>
#include <cstdio>
#include <memory>

MailCheckCommand::Outcome MailCheckCommand::Run(const TMailAccount& account)
{
    if (Settings.AdvOptions.OverrideUIDL)
        std::remove((context_.Mailbox->MailBoxDirectory() + account.UIDLFile).c_str());
    auto form = std::make_unique<TGetMailForm>(owner_, context_);
    form->UIDLFileName = account.UIDLFile;
    form->DeleteFromHostNow = account.DeleteFromHost;
    if (Minimized)
        form->setWindowState(Qt::WindowMinimized);
    form->Status->setText(QObject::tr("Connecting to ") + BytesToScreen(account.Server));
    form->GetMail1->Mail_Server = account.Server;
    form->GetMail1->Mail_Port = account.SocketPort();
    form->GetMail1->User_ID = account.UserID;
    form->GetMail1->User_Password = account.Password;
    ModalRunner::ShowModal(form.get());
    // A message completed in the moment of a stop is still stored.
    QCoreApplication::processEvents();
    Guarded([&] { form->FinishTransfer(); });
    return {form->MessageStored(), form->Failure};
}
