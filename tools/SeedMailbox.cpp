// Fills mailbox 1 of a program folder with generated messages, for tests and
// benchmarks that need a large mailbox.
// Usage: zvk-seed-mailbox PROGRAM_FOLDER COUNT

#include "store/TNMailBox.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    // A wrong argument count exits with status 2, apart from the 1 used for failures.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAM_FOLDER COUNT\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    // The trailing slash lets "mailbox/" be appended below the folder.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    // A COUNT that is not a number gives 0, so the loop adds no messages.
    const int count = std::atoi(argv[2]);
    try {
        TNMailBox box;
        // By the order of this list, mailbox number 1 is "Messages Sent".
        box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"});
        box.SetMailBoxDirectory(folder + "mailbox/");
        box.SetCurrentMailBoxNumber(1);
        // Every pass overwrites all the Msg_ fields before AppendMessage, so nothing carries over
        // from the previous message.
        for (int n = 1; n <= count; ++n) {
            const std::string subject = "Seeded message " + std::to_string(n);
            box.Msg_From = "seed@example.org";
            box.Msg_To = "ann@example.org";
            box.Msg_Subject = subject;
            box.Msg_Date = "Mon, 14 Dec 2026 10:00:00 +0000";
            box.Msg_Flag = 'V';
            box.Msg_AttachStart = box.Msg_AttachEnd = 0;
            box.Msg_Text = {"From: seed@example.org", "Subject: " + subject, "",
                            "Body of message " + std::to_string(n)};
            box.AppendMessage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
