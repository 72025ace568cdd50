// Runs the mail check of one account into the program folder of the
// environment, for tests that kill it part-way:
//   mail_check_child PORT GROUP_SIZE
// The main account is ann/secret on 127.0.0.1:PORT, stored messages are
// deleted on the server. Prints "stored" after every stored message; exits 0
// after an orderly end, 1 otherwise (with any box's text on stderr).

#include "client/core/MailCheckRun.h"
#include "platform/ProgramFolder.h"
#include "store/TAddressBook.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace {

// Answers the check as the window would, with every box on stderr.
class ChildHost : public MailCheckHost {
public:
    MailCheckRun* run = nullptr;
    bool orderly = false;

    void Dial(std::function<void()> then) override { then(); }
    void HangUp(std::function<void()> then) override { then(); }
    bool AccountMayRun() override { return true; }
    bool Ending() const override { return false; }
    void AccountStarts(const TMailAccount&) override
    {
        GetMail& mail = *run->Transfer();
        mail.OnMessageLoaded = [loaded = mail.OnMessageLoaded](GetMail* g) {
            const GetMailMessageDecision decision = loaded(g);
            std::printf("stored\n");
            std::fflush(stdout);
            return decision;
        };
    }
    void ShowStatus(const char*, const std::string&) override {}
    void ShowSubject(const std::string&) override {}
    void ShowProgress(int) override {}
    void ShowMessagesLeft(int) override {}
    void AskPassword(std::function<void(std::optional<std::string>)> answer) override { answer(std::nullopt); }
    void ShowError(const std::string& text) override { std::fprintf(stderr, "Error: %s\n", text.c_str()); }
    void ShowTransferError(const std::string& text, const std::string& caption) override
    {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    void ShowRefused(const std::string& text) override { std::fprintf(stderr, "Refused: %s\n", text.c_str()); }
    void AccountEnded(const MailCheckAccountEnd& end, std::function<void()> then) override
    {
        orderly = end.TransferOK;
        then();
    }
    void ShowAccountEnd(const MailCheckAccountEnd&) override {}
    void RunFilters(std::function<void()> then) override { then(); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mail_check_child PORT GROUP_SIZE\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    TNMailBox box;
    box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"});
    box.SetMailBoxDirectory(ProgramFolder() + "mailbox/");
    TAttachmentManager attachments;
    attachments.Loaded();
    TAddressBook book;
    TMailAccount account{"127.0.0.1", "uidl.lst", true, "secret", "ann", std::atoi(argv[1])};
    MailCheckChoices choices;
    choices.CommitGroupSize = std::atoi(argv[2]);
    ChildHost host;
    MailCheckRun run(host, {account}, choices, box, attachments, book);
    host.run = &run;
    run.OnFinished = [&](const RunOutcome&) {
        QMetaObject::invokeMethod(
            &app, [&] { app.quit(); }, Qt::QueuedConnection);
    };
    run.Start();
    app.exec();
    return host.orderly ? 0 : 1;
}
