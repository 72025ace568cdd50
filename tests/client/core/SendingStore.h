#pragma once
// The store the sending side works on, in a fresh scratch folder: the four
// mailboxes of a new program folder and its attachment list, and the user
// the outgoing layout names.

#include "store/Settings.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "support/ScratchEnvironment.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class SendingStore : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        box.SetIniFile(BuildSettingsKey());
        box.SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages"});
        box.SetMailBoxDirectory(ProgramDir() + "mailbox/");
        std::filesystem::create_directories(ProgramDir());
        attachments.Loaded();
    }

    static void SeedUser(TSettingsVariables& s)
    {
        s = TSettingsVariables{};
        s.User.Name = "Ann Example";
        s.User.ID = "ann";
        s.User.TimeZone = "+0100";
        s.POP3.Server = "pop.example.org";
    }

    // The index subjects of mailbox, in order.
    std::vector<std::string> Subjects(std::int32_t mailbox)
    {
        std::vector<std::string> out;
        box.SetCurrentMailBoxNumber(mailbox);
        for (std::int32_t n = 1; n <= box.CurrentMailBoxMessages(); ++n) {
            box.SetMsg_Number(n);
            out.push_back(box.Msg_Subject);
        }
        return out;
    }

    TNMailBox box;
    TAttachmentManager attachments;
};
