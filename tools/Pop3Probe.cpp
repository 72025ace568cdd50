// Runs one POP3 transfer with GetMail and prints its events.
// zvk-pop3-probe HOST PORT USER [--delete] [--preview] [--quiet] [--store DIR]
// The password is read from the environment variable ZVK_PROBE_PASSWORD so it
// never shows in a process list.
#include "transport/GetMail.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

int main(int argc, char** argv)
{
    // GetMail reports through the Qt event loop, so the application object must exist before it.
    // Without it, app.exec could not run the transfer.
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s HOST PORT USER [--delete] [--preview] [--quiet] [--store DIR]\n", argv[0]);
        return 2;
    }
    GetMail mail;
    GetMailOptions options;
    options.Mail_Server = argv[1];
    // atoi gives 0 for text that is no number, and the cast keeps only the low 16 bits of larger
    // values.
    options.Mail_Port = static_cast<std::uint16_t>(std::atoi(argv[2]));
    options.User_ID = argv[3];
    const char* password = std::getenv("ZVK_PROBE_PASSWORD");
    // Without the variable the password is empty, and the server then decides what happens.
    options.User_Password = password ? password : "";
    options.TimeoutConnect = 100;
    options.TimeoutArp = 80;
    bool remove = false, quiet = false;
    std::string store;
    // Unknown options are ignored. A trailing --store with no directory after it is ignored as
    // well.
    for (int i = 4; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--delete"))
            remove = true;
        else if (!std::strcmp(argv[i], "--preview"))
            options.Opt_Preview = true;
        else if (!std::strcmp(argv[i], "--quiet"))
            quiet = true;
        else if (!std::strcmp(argv[i], "--store") && i + 1 < argc)
            store = argv[++i];
    }
    int messages = 0, parts = 0, failed = 0;
    // Every info event except gmiBytesReceived is printed, unless --quiet was given.
    mail.OnMailInfo = [&](GetMail*, GetMailInfo info, const std::string& text) {
        if (!quiet && info != gmiBytesReceived)
            std::printf("info %d %s\n", info, text.c_str());
    };
    // Any error sets the exit status to 1, even when the transfer later completes.
    mail.OnMailError = [&](GetMail*, GetMailError e, const std::string& text) {
        failed = 1;
        std::printf("error %d %s\n", e, text.c_str());
    };
    // Messages are numbered from 1. With --store, each one is written as msgN with every text line
    // ended by CR LF. The return value tells GetMail whether to delete the message on the server.
    mail.OnMessageLoaded = [&](GetMail* m) {
        ++messages;
        if (!store.empty()) {
            std::ofstream out(store + "/msg" + std::to_string(messages), std::ios::binary);
            for (const auto& l : m->Msg_Text)
                out << l << "\r\n";
        }
        if (!quiet)
            std::printf("message %d: %s\n", messages, m->Msg_Subject.c_str());
        return remove ? GetMailMessageDecision::Delete : GetMailMessageDecision::Keep;
    };
    // Without --store no path is set, so where the attachment goes is left to GetMail.
    mail.OnAttachmentGetLocation = [&](GetMail*, TMIMEAttachment* a) {
        if (!store.empty())
            a->StoragePath = store + "/part" + std::to_string(++parts);
    };
    // Quitting the loop ends app.exec, which lets main print the count and return.
    mail.OnDone = [&](GetMail*) { app.quit(); };
    mail.Start(options);
    app.exec();
    std::printf("done: %d messages\n", messages);
    return failed;
}
