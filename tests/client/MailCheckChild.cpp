// Runs one "Getting Mail" transfer into the program folder of the
// environment, for tests that kill it part-way:
//   mail_check_child PORT GROUP_SIZE
// The main account is ann/secret on 127.0.0.1:PORT, stored messages are
// deleted on the server. Prints "stored" after every stored message; exits 0
// after an orderly end, 1 otherwise (with any box's text on stderr).

#include "client/ClientContext.h"
#include "client/TGetMailForm.h"
#include "platform/gui/MessageService.h"
#include "platform/ProgramFolder.h"
#include "store/TAddressBook.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mail_check_child PORT GROUP_SIZE\n");
        return 2;
    }
    QApplication app(argc, argv);
    MessageService::SetMessageResponder([](const MessageRequest& m) {
        std::fprintf(stderr, "%s: %s\n", m.Caption.c_str(), m.Text.c_str());
        return int(mrOk);
    });
    TNMailBox box;
    box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"});
    box.SetMailBoxDirectory(ProgramFolder() + "mailbox/");
    TAttachmentManager attachments;
    attachments.Loaded();
    TAddressBook book;
    ClientContext context;
    context.Mailbox = &box;
    context.Attachments = &attachments;
    context.AddressBook = &book;
    TGetMailForm form(nullptr, context);
    form.UIDLFileName = "uidl.lst";
    form.DeleteFromHostNow = true;
    form.GetMail1->Mail_Server = "127.0.0.1";
    form.GetMail1->Mail_Port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    form.GetMail1->User_ID = "ann";
    form.GetMail1->User_Password = "secret";
    form.GetMail1->Commit_Group_Size = std::atoi(argv[2]);
    form.GetMail1->OnMessageLoaded = [loaded = form.GetMail1->OnMessageLoaded](GetMail* g) {
        loaded(g);
        std::printf("stored\n");
        std::fflush(stdout);
    };
    const int result = form.exec();
    form.FinishTransfer();
    return result == QDialog::Accepted ? 0 : 1;
}
