// The sending side without widgets: the stored outgoing layout, the SMTP
// component filled for Send now, the signature, the dialog's status texts,
// and the queue reading its messages back and moving the one it sent.
#include "SendingStore.h"
#include "client/core/OutgoingLayout.h"
#include "client/core/SendQueue.h"
#include "client/core/SendingStatus.h"
#include "client/core/Signature.h"
#include "store/Settings.h"
#include "store/TAttachmentManager.h"
#include "store/TNMailBox.h"
#include "store/records/TMIMEAttachment.h"
#include "support/FakeMailSocket.h"
#include "transport/MailDate.h"
#include "transport/SendMail.h"

#include <QLocale>
#include <filesystem>
#include <memory>
#include <tuple>

namespace {

using Strings = std::vector<std::string>;
// This date text has no zone. The stored layout's Date line keeps it bare, while index dates and
// the Date header of a sent message carry " +0100" after it, as the expectations below show.
const char* const kDate = "Wed, 16 Dec 2026 01:02:03";

// The fixture builds on SendingStore, which supplies box, attachments, Settings, Dir, WriteFile
// and Subjects. SeedUser fills the account that the expected From lines name, and Organization
// gives the "Organization: Org" line.
class SendingParts : public SendingStore {
protected:
    void SetUp() override
    {
        SendingStore::SetUp();
        SeedUser(Settings);
        Settings.User.Organization = "Org";
    }

    // Each call builds a new component over a FakeMailSocket, so the headers and lists checked
    // afterwards hold only what one fill put there.
    std::unique_ptr<SendMail> Mail() { return std::make_unique<SendMail>(nullptr, std::make_unique<FakeMailSocket>()); }

    // Appends text to the pending mailbox as an index sender and subject say.
    void Queue(const Strings& text, const std::string& from = "ann@pop.example.org", const std::string& subject = "s")
    {
        // Messages appended here are read back through Subjects(4), the pending mailbox, and the
        // queue takes them from there.
        box.SetCurrentMailBoxNumber(OutgoingLayout::kPendingMailbox);
        box.Msg_Text = text;
        box.Msg_From = from;
        box.Msg_Subject = subject;
        box.Msg_Date = std::string(kDate) + " +0100";
        box.Msg_Flag = 'U';
        box.Msg_AttachStart = box.Msg_AttachEnd = 0;
        // AppendMessage writes the Msg_ fields set above into the current mailbox as one new
        // message.
        box.AppendMessage();
    }
};

TEST_F(SendingParts, TheStoredLayoutNamesEachRecipientAndEndsItsHeaderBlockWithAnEmptyLine)
{
    // Expected layout: a From line with the account's display name, one To line per entry,
    // "address <>" for a bare address, a lower-case "cc:" line, and a Bcc line that the stored
    // copy keeps. The header block ends with an empty line, and the body follows it.
    ComposedMessage m;
    m.From = "ann@example.org";
    m.To = {"bob@example.org|Bob Doe", "bare@example.org"};
    m.Cc = {"carol@example.org|Carol"};
    m.Bcc = {"secret@example.org|Hidden"};
    m.Subject = "Hello";
    m.Lines = {"line one", "", "line three"};
    EXPECT_EQ(
        OutgoingLayout::BuildMessageText(m, Settings, kDate),
        (Strings{"From: Ann Example <ann@example.org>", "To: Bob Doe <bob@example.org>", "To: bare@example.org <>",
                 "cc: Carol <carol@example.org>", "Bcc: Hidden <secret@example.org>", std::string("Date: ") + kDate,
                 "Subject: Hello", "Organization: Org", "X-Mailer: Qorv Mail 2.0", "", "line one", "", "line three"}));
}

TEST_F(SendingParts, LineBreaksPastedIntoTheFieldsStartNoStoredHeaderLine)
{
    ComposedMessage m;
    // Each CR or LF pasted into a name or subject becomes one blank, so "\r\n" turns into two
    // blanks and the pasted "Bcc:" stays inside the To line's name.
    m.To = {"bob@example.org|Bob\r\nBcc: hidden@example.net", "bare@example.org\ncc: other@example.net"};
    m.Subject = "Hello\nBcc: evil@example.net\r";
    m.Lines = {"text"};
    const Strings text = OutgoingLayout::BuildMessageText(m, Settings, kDate);
    for (const std::string& line : text)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    // With no From or Cc given, index 0 is the account's From line, 1 and 2 are the To lines, 3 is
    // Date and 4 is Subject.
    EXPECT_EQ(text[1], "To: Bob  Bcc: hidden@example.net <bob@example.org>");
    EXPECT_EQ(text[4], "Subject: Hello Bcc: evil@example.net ");
    // Reading the layout back shows that no extra header line came into being: there are still two
    // To entries and no Cc or Bcc.
    const auto back = OutgoingLayout::ReadStoredText(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Bcc.empty());
    EXPECT_TRUE(back->Cc.empty());
    EXPECT_EQ(back->To.size(), 2u);

    // The index sender goes through the same replacement, so "Bob\r\nX" is stored as "Bob  X".
    OutgoingLayout::StoreCopy(box, attachments, OutgoingLayout::kPendingMailbox, text, m, "Bob\r\nX", Settings, kDate);
    box.SetCurrentMailBoxNumber(OutgoingLayout::kPendingMailbox);
    box.SetMsg_Number(1);
    EXPECT_EQ(box.Msg_From, "Bob  X");
    EXPECT_EQ(box.Msg_Subject.find('\n'), std::string::npos);
}

TEST_F(SendingParts, AStoredAddressLineGivesBackItsEntry)
{
    // In these cases the address is the last bracketed part and the name is everything before it,
    // so brackets and quotes inside a name survive. A trailing "<>" after a named line is dropped
    // first.
    const struct {
        const char* name;
        std::string line, entry;
    } cases[] = {
        {"name and address", "Bob Doe <bob@example.org>", "bob@example.org|Bob Doe"},
        {"bare address", "bob@example.org <>", "bob@example.org"},
        {"brackets in the name", "Jane \"Jr\" <boss@corp.example> <jane@example.org>",
         "jane@example.org|Jane \"Jr\" <boss@corp.example>"},
        {"typed with its name and stored bare", "Bob Doe <bob@example.org> <>", "bob@example.org|Bob Doe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutgoingLayout::StoredEntry(c.line), c.entry) << c.name;

    // The queue reads back the entry the window sent with, so both write the same To line.
    const struct {
        const char* name;
        std::string entry;
    } entries[] = {
        {"bare address", "erin@example.net"},
        {"name only", " |Bob"},
        {"name and address", "bob@example.org|Bob Doe"},
        {"brackets in the name", "jane@example.org|Jane <boss@corp.example>"},
    };
    // Each entry goes out through BuildMessageText and comes back through ReadStoredText
    // unchanged, including " |Bob", a name with a blank address.
    for (const auto& e : entries) {
        ComposedMessage m;
        m.To = {e.entry};
        const auto back = OutgoingLayout::ReadStoredText(OutgoingLayout::BuildMessageText(m, Settings, kDate));
        ASSERT_TRUE(back) << e.name;
        EXPECT_EQ(back->To, m.To) << e.name;
    }
}

TEST_F(SendingParts, TheStoredLayoutWithoutFromOrSubjectUsesTheAccountAndLeavesTheSubjectOut)
{
    ComposedMessage m;
    // A 1200-character name is cut to 999 characters in the To line.
    m.To = {"bob@example.org|" + std::string(1200, 'n')};
    Settings.User.Organization.clear();
    // With no subject the Subject line is left out, so index 2 is Date and index 3 is
    // Organization. The Organization line is written even when it is empty, and with no body the
    // header block's empty line is the last line.
    const Strings text = OutgoingLayout::BuildMessageText(m, Settings, kDate);
    EXPECT_EQ(text[0], "From: Ann Example <ann@pop.example.org>");
    EXPECT_EQ(text[1], "To: " + std::string(999, 'n') + " <bob@example.org>");
    EXPECT_EQ(text[3], "Organization: ");
    EXPECT_EQ(text.back(), "");
}

TEST_F(SendingParts, TypedRecipientsFillOnlyEmptyListsAndANameWithoutAddressGetsABlank)
{
    ComposedMessage m;
    m.ToText = "typed@example.org";
    m.Cc = {"|Nameless", "x@example.org"};
    m.CcText = "ignored";
    m.BccText = "";
    // MarkNameWithoutAddress gives "|Nameless" a blank address and leaves full entries alone.
    // TakeTypedRecipients fills a list from its typed text only while the list is empty: To takes
    // ToText, Cc keeps its entries and ignores CcText, and an empty BccText adds nothing.
    OutgoingLayout::MarkNameWithoutAddress(m);
    OutgoingLayout::TakeTypedRecipients(m);
    EXPECT_EQ(m.To, Strings{"typed@example.org"});
    EXPECT_EQ(m.Cc, (Strings{" |Nameless", "x@example.org"}));
    EXPECT_TRUE(m.Bcc.empty());
    // HasRecipients is true here because To and Cc hold entries, and false for a default message
    // whose lists are all empty.
    EXPECT_TRUE(OutgoingLayout::HasRecipients(m));
    EXPECT_FALSE(OutgoingLayout::HasRecipients(ComposedMessage{}));
}

TEST_F(SendingParts, ATypedFieldGivesOneEntryPerAddressWithItsName)
{
    ComposedMessage m;
    // The typed text is split at commas. A "Name <address>" part becomes "address|Name", and a
    // bare address stays as it is.
    m.ToText = "Bob Doe <bob@example.org>, carol@example.org";
    m.CcText = "somebody";
    m.BccText = " , ";
    OutgoingLayout::TakeTypedRecipients(m);
    EXPECT_EQ(m.To, (Strings{"bob@example.org|Bob Doe", "carol@example.org"}));
    EXPECT_EQ(m.Cc, Strings{"somebody"}) << "a name the book does not know goes as typed";
    EXPECT_TRUE(m.Bcc.empty()) << "separators alone name nobody";
}

// Takes the Message-ID line out of headers and gives its domain; empty when
// there was none of the form "<32 hex digits@domain>".
std::string TakeMessageIdDomain(Strings& headers)
{
    // rfind with position 0 can only match at the start, so this finds the first header that
    // begins with "Message-ID: <".
    const auto id = std::find_if(headers.begin(), headers.end(),
                                 [](const std::string& h) { return h.rfind("Message-ID: <", 0) == 0; });
    if (id == headers.end())
        return {};
    // 13 is the length of "Message-ID: <", so value holds the rest of the line, closing ">"
    // included.
    const std::string value = id->substr(13);
    // The line is removed before its form is checked, so the remaining headers can be compared as
    // a fixed list even when the id has the wrong form.
    headers.erase(id);
    const std::size_t at = value.find('@');
    // The '@' must come right after 32 characters, the last character must be '>', and those 32
    // characters must all be lower-case hex digits.
    if (at != 32 || value.back() != '>' ||
        value.substr(0, 32).find_first_not_of("0123456789abcdef") != std::string::npos)
        return {};
    // A value made of 32 hex digits, "@", an 11-character domain and ">" is 45 characters long
    // with '@' at 32, so this is substr(33, 45 - 32 - 2): the 11-character domain without its ">".
    return value.substr(at + 1, value.size() - at - 2);
}

TEST_F(SendingParts, SendNowFillsTheComponentWithTheSenderHeadersListsAndSignature)
{
    struct Case {
        const char* name;
        std::string from, retAddress;
        bool redirect;
        std::string address, displayName;
    };
    // The FROM address is the typed From, else the return address, else the account. A redirect
    // goes out under the original sender's name and address, while the user's From becomes the
    // envelope sender and the receipt address.
    const Case cases[] = {
        {"from-field", "me@example.org", "ret@example.org", false, "me@example.org", "Ann Example"},
        {"return-address", "", "ret@example.org", false, "ret@example.org", "Ann Example"},
        {"account", "", "", false, "ann@pop.example.org", "Ann Example"},
        {"redirect-keeps-receipt-for-user", "me@example.org", "", true, "orig@example.net", "Orig Sender"},
    };
    for (const Case& c : cases) {
        Settings.User.RetAddress = c.retAddress;
        // With delivery receipts on, the expected headers begin with a Delivery-receipt-to line
        // for that address.
        Settings.AdvOptions.DeliveryReceipt = true;
        ComposedMessage m;
        m.From = c.from;
        m.To = {"bob@example.org|Bob"};
        m.Bcc = {"secret@example.org"};
        m.Subject = "S";
        m.Lines = {"text"};
        m.Redirect = c.redirect;
        m.RedirectName = "Orig Sender";
        m.RedirectAddress = "orig@example.net";
        TSendAttachment a;
        a.FilePath = "/some/file";
        // The same attachment twice: both are passed on, as the size check of 2 shows.
        m.Attachments = {a, a};
        auto mail = Mail();
        OutgoingLayout::FillSendNow(*mail, m, {" ", "-- Ann"}, Settings, kDate);
        EXPECT_EQ(mail->FROM_Address, c.address) << c.name;
        EXPECT_EQ(mail->FROM_Name, c.displayName) << c.name;
        const std::string receipt = c.redirect ? "me@example.org" : c.address;
        // Expected order: receipt, Date with its zone, Organization, X-Mailer, then for a redirect
        // the Resent lines built from the user's From and the To entries. Bcc appears in no header
        // line.
        Strings headers = {"Delivery-receipt-to: " + receipt, std::string("Date: ") + kDate + " +0100",
                           "Organization: Org", "X-Mailer: Zelvik Mail 32"};
        // A redirect is sent by the user, never under the original sender's envelope.
        if (c.redirect)
            headers.insert(headers.end(),
                           {"Resent-From: Ann Example <me@example.org>",
                            std::string("Resent-Date: ") + kDate + " +0100", "Resent-To: Bob <bob@example.org>"});
        EXPECT_EQ(mail->EnvelopeFrom, c.redirect ? "me@example.org" : "") << c.name;
        // The Message-ID names the sender's domain, the user's for a redirect.
        Strings sent = mail->Headers;
        // The expected domain is whatever follows the '@' of the receipt address.
        EXPECT_EQ(TakeMessageIdDomain(sent), receipt.substr(receipt.find('@') + 1)) << c.name;
        EXPECT_EQ(sent, headers) << c.name;
        EXPECT_EQ(mail->ListBcc, Strings{"secret@example.org"}) << c.name;
        // The signature lines are appended after the body text.
        EXPECT_EQ(mail->MailText, (Strings{"text", " ", "-- Ann"})) << c.name;
        EXPECT_EQ(mail->Attachments.size(), 2u) << c.name;
    }
}

TEST_F(SendingParts, TheDateTextHasEnglishNamesWhateverTheLocale)
{
    // setDefault changes the default locale for the whole process, so the old default is kept here
    // to be put back.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 5, 7));
    // The expected text has English day and month names, a day without a leading zero and a
    // zero-padded time.
    EXPECT_EQ(FormatMailDateText(when), "Sun, 1 Mar 2026 09:05:07");
    // EXPECT_EQ does not end the test when it fails, so this restore always runs and later tests
    // see the old locale.
    QLocale::setDefault(before);
}

TEST_F(SendingParts, TheSignatureIsABlankLineAndTheFileOrSwitchesItselfOff)
{
    struct Case {
        const char* name;
        const char* fileName; // nullptr: no file
        std::string bytes;
        Strings expected;
        bool stillOn;
    };
    // Cases: CRLF line ends are split, with a line of one blank put first. The file name matches
    // in any letter case. An empty or missing file gives no lines and switches UseSignature off.
    const Case cases[] = {
        {"two-lines", "signatur.def", "-- \r\nAnn\r\n", {" ", "-- ", "Ann"}, true},
        {"name-in-other-case", "SIGNATUR.DEF", "Ann\n", {" ", "Ann"}, true},
        {"empty-file", "signatur.def", "", {}, false},
        {"no-file", nullptr, "", {}, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder under Dir(), so a file written for one case is not found
        // by the next.
        const std::string folder = Dir() + c.name + "/";
        std::filesystem::create_directories(folder);
        if (c.fileName)
            WriteFile(folder + c.fileName, c.bytes);
        // Turned on again before each case, because the empty and missing cases switch it off.
        Settings.Options.UseSignature = true;
        EXPECT_EQ(LoadSignature(folder, Settings), c.expected) << c.name;
        EXPECT_EQ(Settings.Options.UseSignature, c.stillOn) << c.name;
    }
    // With the option off, LoadSignature returns no lines even though a readable file exists.
    Settings.Options.UseSignature = false;
    WriteFile(Dir() + "signatur.def", "Ann\r\n");
    EXPECT_TRUE(LoadSignature(Dir(), Settings).empty()) << "off: nothing appended";
}

TEST_F(SendingParts, TheDialogStatusFollowsTheComponentsProgressCodes)
{
    // Info returns the status text for a progress code, or no value for codes that change no text,
    // such as server replies and sent data.
    SendingStatus s;
    EXPECT_EQ(s.Info(smiConnected, "127.0.0.1"), "Connected to 127.0.0.1");
    EXPECT_EQ(s.Info(smiResolving, "mail.example.org"), "Resolving mail.example.org");
    EXPECT_EQ(s.Info(smiRecipient, "bob@example.org"), "To: bob@example.org");
    EXPECT_EQ(s.Info(smiRecipientRejected, "bob@example.org"), "Recipient bob@example.org Rejected!");
    EXPECT_EQ(s.Info(smiAttachmentStart, "/tmp/a.bin"), "Sending attachment /tmp/a.bin");
    EXPECT_EQ(s.Info(smiMessageAccepted, ""), "Message sent");
    EXPECT_EQ(s.Info(smiDisconnected, ""), "Disconnected");
    EXPECT_EQ(s.Info(smiReply, "250 ok"), std::nullopt);
    EXPECT_EQ(s.Info(smiDataSent, "x"), std::nullopt);

    // The body size only sets the bar's total. Progress of 50 out of 200 then puts the bar at 25
    // percent.
    EXPECT_EQ(s.Info(smiBodySize, "200"), std::nullopt);
    EXPECT_EQ(s.Info(smiBodyProgress, "50"), "Sending Message");
    EXPECT_EQ(s.Position, 25);
    // A zero-byte attachment: the bar resets and then keeps its place.
    s.Info(smiAttachmentSize, "0");
    EXPECT_EQ(s.Position, 0);
    s.Info(smiAttachmentProgress, "0");
    EXPECT_EQ(s.Position, 0);
}

TEST_F(SendingParts, ProgressOfAnAttachmentOfGigabytesStaysInsideTheBar)
{
    SendingStatus s;
    // 100 times 1.5 GB passes 32 bits: the bar must still read half.
    s.Info(smiAttachmentSize, "3000000000");
    s.Info(smiAttachmentProgress, "1500000000");
    EXPECT_EQ(s.Position, 50);
    s.Info(smiAttachmentSize, "30000000");
    s.Info(smiAttachmentProgress, "29999999");
    // 29999999 times 100 divided by 30000000 is 99.99..., read as 99: the percentage is cut, not
    // rounded.
    EXPECT_EQ(s.Position, 99);
}

TEST_F(SendingParts, EachErrorCodeHasItsBox)
{
    struct Case {
        SendMailError code;
        const char* caption; // nullptr: no box
    };
    // Several codes share a box: an unreachable host shows the network-down caption and a reset
    // connection the premature-disconnect one. Cancelling and no error show no box.
    const Case cases[] = {
        {smeWinsockNotInitialized, "Winsock Error"},
        {smeNetworkDown, "Network Down Error"},
        {smeHostUnreachable, "Network Down Error"},
        {smeAddressResolution, "Name Resolution Error"},
        {smeComponentError, "Unexpected Error"},
        {smePrematureDisconnect, "Premature Disconnect Error"},
        {smeConnectionReset, "Premature Disconnect Error"},
        {smeTimeout, "Connect Timeout Error"},
        {smeOutOfSockets, "Out of Sockets Error"},
        {smeConnectionRefused, "Connection Rejected Error"},
        {smeUnexpectedResponse, "Unexpected Response Error"},
        {smeNoRecipients, "No Recipients Error"},
        {smeCancelled, nullptr},
        {smeNone, nullptr},
    };
    for (const Case& c : cases) {
        const auto box = SendingStatus::ErrorBoxOf(c.code);
        if (!c.caption)
            EXPECT_FALSE(box) << c.code;
        else
            EXPECT_STREQ(box ? box->Caption : "", c.caption) << c.code;
    }
}

TEST_F(SendingParts, CopiesAreStoredWithTheirIndexValuesAndAttachmentsPointingAtTheUsersFiles)
{
    // Five bytes, so the registered size can be checked as 5.
    WriteFile(Dir() + "a.txt", "12345");
    ComposedMessage m;
    m.To = {"bob@example.org|Bob"};
    m.Subject = "Subject";
    TSendAttachment a;
    a.Name = "a.txt";
    a.ContentType = "text/plain";
    a.Description = "first";
    a.FilePath = Dir() + "a.txt";
    // A second attachment whose file is never written.
    TSendAttachment gone = a;
    gone.Name = "gone.bin";
    gone.FilePath = Dir() + "gone.bin";
    m.Attachments = {a, gone};
    // FirstRecipientText(m) supplies the index sender of a sent copy: here the first To entry,
    // written as its name followed by the bracketed address.
    OutgoingLayout::StoreCopy(box, attachments, OutgoingLayout::kSentMailbox, {"From: x", "", "t"}, m,
                              OutgoingLayout::FirstRecipientText(m), Settings, kDate);
    // Mailbox 2 is where kSentMailbox copies land.
    box.SetCurrentMailBoxNumber(2);
    ASSERT_EQ(box.CurrentMailBoxMessages(), 1);
    box.SetMsg_Number(1);
    EXPECT_EQ(box.Msg_From, "Bob <bob@example.org>");
    EXPECT_EQ(box.Msg_Subject, "Subject");
    EXPECT_EQ(box.Msg_Date, std::string(kDate) + " +0100");
    EXPECT_EQ(box.Msg_Flag, 'U');
    box.LoadMessageText();
    EXPECT_EQ(box.Msg_Text, (Strings{"From: x", "", "t"}));
    // The attachment range includes both ends, so two attachments give AttachEnd = AttachStart +
    // 1.
    ASSERT_EQ(box.Msg_AttachEnd, box.Msg_AttachStart + 1);
    TMIMEAttachment rec;
    attachments.GetAttachment(box.Msg_AttachStart, rec);
    EXPECT_EQ(rec.FileName, "a.txt");
    EXPECT_EQ(rec.ContentType, "text/plain");
    EXPECT_EQ(rec.Disposition, "attachment");
    EXPECT_EQ(rec.Description, "first");
    EXPECT_EQ(rec.Size, 5);
    // The record points at the user's own file and not at a stored copy, so StoredCopy is 0.
    EXPECT_EQ(rec.StoragePath, Dir() + "a.txt");
    EXPECT_EQ(rec.StoredCopy, 0);
    attachments.GetAttachment(box.Msg_AttachEnd, rec);
    EXPECT_EQ(rec.Size, 0) << "a file that cannot be opened is registered with size 0";
}

TEST_F(SendingParts, TheQueueReadsTheStoredLayoutBackIntoTheComponent)
{
    ComposedMessage m;
    m.From = "ann@pop.example.org";
    m.To = {"bob@example.org|Bob Doe", "bare@example.org"};
    m.Cc = {"carol@example.org|Carol"};
    m.Bcc = {"secret@example.org|Hidden"};
    m.Subject = "A subject longer than the forty bytes of the index field";
    m.Lines = {"body", "", "end"};
    Strings text = OutgoingLayout::BuildMessageText(m, Settings, kDate);
    // The signature lines follow the layout, as they do in a queued text.
    text.insert(text.end(), {" ", "-- Ann"});
    OutgoingLayout::StoreCopy(box, attachments, OutgoingLayout::kPendingMailbox, text, m, m.From, Settings, kDate);

    SendQueue queue(box, attachments, Settings);
    ASSERT_TRUE(queue.HasMessages());
    auto mail = Mail();
    // PrepareFirst gets the date text for the Date header, and the zone is added to it as it is
    // for Send now.
    ASSERT_EQ(queue.PrepareFirst(*mail, "Thu, 17 Dec 2026 10:00:00"), SendQueue::Prepared::Ready);
    EXPECT_EQ(mail->ListTo, (Strings{"bob@example.org|Bob Doe", "bare@example.org"}));
    EXPECT_EQ(mail->Listcc, Strings{"carol@example.org|Carol"});
    EXPECT_EQ(mail->ListBcc, Strings{"secret@example.org|Hidden"});
    EXPECT_EQ(mail->Subject, m.Subject) << "the stored subject, not the index field's first 40 bytes";
    EXPECT_EQ(mail->MailText, (Strings{"body", "", "end", " ", "-- Ann"})) << "the signature is not added again";
    EXPECT_EQ(mail->FROM_Address, "ann@pop.example.org");
    Strings sent = mail->Headers;
    // The Message-ID domain comes from the FROM address, here the account's.
    EXPECT_EQ(TakeMessageIdDomain(sent), "pop.example.org");
    EXPECT_EQ(sent, (Strings{"Date: Thu, 17 Dec 2026 10:00:00 +0100", "Organization: Org", "X-Mailer: Zelvik Mail 32"}))
        << "the queue sends with the lines Send now sends";
}

TEST_F(SendingParts, TheQueueSendsUnderTheUsersOwnAddressesOrTheFromTypedForIt)
{
    Settings.MultiPOP[1].UserID = "second";
    Settings.MultiPOP[1].Server = "other.example.org";
    const std::string longAlias = "ann.the.sales.department.of.north.america.and.canada@international-widgets.example";
    // The index keeps what its field holds.
    TMailboxIndexRecord cut;
    cut.From = longAlias;
    // Encoding and decoding an index record cuts From to what the field can hold, and ASSERT_LT
    // confirms that this is shorter than the alias.
    cut = TMailboxIndexRecord::Decode(cut.Encode().data());
    ASSERT_LT(cut.From.size(), longAlias.size());
    struct Case {
        const char* name;
        std::string indexFrom, retAddress, expected;
        std::string fromLine = "";
        // The index date is the Date line's with the zone, as Send later writes it.
        bool sendLater = false;
    };
    // An index sender that is one of the user's own addresses (the account in any case, an
    // additional account, the return address, or a named form of these) goes out as the configured
    // address. Any other sender, or none, is replaced by the return address, or by the account
    // when no return address is set.
    const Case cases[] = {
        {"main-account", "ann@pop.example.org", "", "ann@pop.example.org"},
        {"other-case", "ANN@pop.example.org", "", "ann@pop.example.org"},
        {"additional-account", "second@other.example.org", "", "second@other.example.org"},
        {"return-address", "ret@example.org", "ret@example.org", "ret@example.org"},
        {"named-own-address", "Ann <ann@pop.example.org>", "", "ann@pop.example.org"},
        {"stranger-takes-return-address", "Mallory <mallory@evil.example>", "ret@example.org", "ret@example.org"},
        {"stranger-takes-account", "mallory@evil.example", "", "ann@pop.example.org"},
        {"recipient-of-a-copy", "Bob <bob@example.org>", "", "ann@pop.example.org"},
        {"empty", "", "ret@example.org", "ret@example.org"},
        {"typed-from-goes-as-typed", "ann.alias@example.org", "ret@example.org", "ann.alias@example.org",
         "From: Ann Example <ann.alias@example.org>", true},
        {"typed-from-after-the-user-changed-their-name", "ann.alias@example.org", "ret@example.org",
         "ann.alias@example.org", "From: Ann Oldname <ann.alias@example.org>", true},
        {"typed-from-longer-than-the-index-goes-whole", cut.From, "ret@example.org", longAlias,
         "From: Ann Example <" + longAlias + ">", true},
        {"empty-from-left-the-recipient", "Bob <bob@example.org>", "ret@example.org", "ret@example.org",
         "From: Ann Example <ann@pop.example.org>", true},
        {"received-moved-in-keeps-its-authors-line", "Mallory <mallory@evil.example>", "ret@example.org",
         "ret@example.org", "From: Mallory <mallory@evil.example>"},
        {"bare-author-moved-in", "mallory@evil.example", "ret@example.org", "ret@example.org",
         "From: mallory@evil.example"},
        {"line-of-another-name-moved-in", "mallory@evil.example", "ret@example.org", "ret@example.org",
         "From: Mallory <mallory@evil.example>"},
        {"line-as-send-later-writes-it-moved-in", "mallory@evil.example", "ret@example.org", "ret@example.org",
         "From: Ann Example <mallory@evil.example>"},
    };
    const std::string date = "Wed, 16 Dec 2026 01:02:03";
    for (const Case& c : cases) {
        Settings.User.RetAddress = c.retAddress;
        TMailboxIndexRecord values;
        values.From = c.indexFrom;
        // The zone after the index date marks a message written by Send later. Only then does the
        // stored From line count: its address goes out whole, whatever name stands before it. The
        // exception is the account's own address, where the return address is used instead.
        values.Date = c.sendLater ? date + " +0100" : date;
        OutgoingLayout::StoredOutgoing stored;
        stored.FromLine = c.fromLine;
        stored.DateLine = "Date: " + date;
        // QueuedSender picks the address from the index values, the stored From and Date lines and
        // the settings alone.
        EXPECT_EQ(SendQueue::QueuedSender(values, stored, Settings), c.expected) << c.name;
    }
}

TEST_F(SendingParts, AQueuedTextWithoutAnEmptyLineIsNotSent)
{
    Queue({"To: Bob <bob@example.org>", "no empty line follows"});
    SendQueue queue(box, attachments, Settings);
    auto mail = Mail();
    // A text with no empty line fails with NoHeaderEnd. MoveSent afterwards moves nothing: the
    // message stays in mailbox 4 and mailbox 2 stays empty.
    EXPECT_EQ(queue.PrepareFirst(*mail, kDate), SendQueue::Prepared::NoHeaderEnd);
    queue.MoveSent();
    EXPECT_EQ(Subjects(4).size(), 1u);
    EXPECT_TRUE(Subjects(2).empty());
}

TEST_F(SendingParts, TheSentMessageIsMovedWhateverWasSelectedMeanwhile)
{
    Queue({"To: a <a@x>", "", "one"}, "ann@pop.example.org", "first");
    Queue({"To: b <b@x>", "", "two"}, "ann@pop.example.org", "second");
    SendQueue queue(box, attachments, Settings);
    auto mail = Mail();
    ASSERT_EQ(queue.PrepareFirst(*mail, kDate), SendQueue::Prepared::Ready);
    // Another window selects elsewhere while the dialog runs.
    box.SetCurrentMailBoxNumber(4);
    box.SetMsg_Number(2);
    box.SetCurrentMailBoxNumber(1);
    // MoveSent does not go by the box's current selection. Afterwards "first" is in mailbox 2,
    // "second" stays queued, and the box is left on mailbox 4.
    queue.MoveSent();
    EXPECT_EQ(Subjects(2), Strings{"first"});
    EXPECT_EQ(Subjects(4), Strings{"second"});
    EXPECT_EQ(box.CurrentMailBoxNumber(), 4);
}

TEST_F(SendingParts, PreparingCopyingAndCheckingTheQueueLeaveAWindowsSelectionAsItWas)
{
    Queue({"To: a <a@x>", "", "one"}, "ann@pop.example.org", "first");
    Queue({"To: b <b@x>", "", "two"}, "ann@pop.example.org", "second");
    // A window shows the second queued message.
    box.SetCurrentMailBoxNumber(4);
    box.SetMsg_Number(2);
    box.LoadMessageText();
    // Captures what a window sees: the mailbox, the message number, the subject and the loaded
    // text.
    const auto shown = [this] {
        return std::tuple(box.CurrentMailBoxNumber(), box.Msg_Number(), box.Msg_Subject, box.Msg_Text);
    };
    const auto before = shown();
    SendQueue queue(box, attachments, Settings);
    ASSERT_TRUE(queue.HasMessages());
    auto mail = Mail();
    // PrepareFirst reads the first queued message even though the second one is selected.
    ASSERT_EQ(queue.PrepareFirst(*mail, kDate), SendQueue::Prepared::Ready);
    EXPECT_EQ(mail->MailText, Strings{"one"});
    ComposedMessage m;
    m.Subject = "copy";
    OutgoingLayout::StoreCopy(box, attachments, OutgoingLayout::kSentMailbox, {"From: x", "", "t"}, m, "a@x", Settings,
                              kDate);
    // The sent message has not been moved yet, so it is still in the queue.
    EXPECT_TRUE(queue.SentStillQueued());
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(Subjects(2), Strings{"copy"});
}

TEST_F(SendingParts, AMessageDeletedFromTheQueueWhileItWasSentTakesNoOtherWithIt)
{
    Queue({"To: a <a@x>", "", "one"}, "ann@pop.example.org", "first");
    Queue({"To: b <b@x>", "", "two"}, "ann@pop.example.org", "second");
    SendQueue queue(box, attachments, Settings);
    auto mail = Mail();
    ASSERT_EQ(queue.PrepareFirst(*mail, kDate), SendQueue::Prepared::Ready);
    box.SetCurrentMailBoxNumber(4);
    box.SetMsg_Number(1);
    // Deleting message 1 renumbers "second" to 1, and MoveSent then moves nothing rather than the
    // message now at that number.
    box.DeleteMessage();
    queue.MoveSent();
    EXPECT_TRUE(Subjects(2).empty());
    EXPECT_EQ(Subjects(4), Strings{"second"});
}

TEST_F(SendingParts, QueuedAttachmentsComeFromTheStoreAndAMissingOneIsSaid)
{
    WriteFile(Dir() + "a.bin", "abc");
    TMIMEAttachment rec;
    rec.FileName = "a.bin";
    rec.ContentType = "application/x-thing";
    rec.Description = "d";
    rec.StoragePath = Dir() + "a.bin";
    // AddAttachment returns the record number. The message's range, first to first + 1 with both
    // ends included, names one record more than was added.
    const std::int32_t first = attachments.AddAttachment(rec);
    box.SetCurrentMailBoxNumber(4);
    box.Msg_Text = {"To: b <b@x>", "", "t"};
    box.Msg_From = "ann@pop.example.org";
    box.Msg_AttachStart = first;
    box.Msg_AttachEnd = first + 1; // never registered
    box.AppendMessage();
    SendQueue queue(box, attachments, Settings);
    std::vector<std::int32_t> failed;
    // The queue reports each attachment it cannot use through this callback, passing its record
    // number.
    queue.OnAttachmentFailed = [&](std::int32_t n) { failed.push_back(n); };
    auto mail = Mail();
    ASSERT_EQ(queue.PrepareFirst(*mail, kDate), SendQueue::Prepared::Ready);
    // Only the existing file reaches the component. Slot 1 carries the name, type and description
    // taken from the record.
    ASSERT_EQ(mail->Attachments, Strings{Dir() + "a.bin"});
    EXPECT_EQ(mail->AttachmentSlot(1)->Name, "a.bin");
    EXPECT_EQ(mail->AttachmentSlot(1)->ContentType, "application/x-thing");
    EXPECT_EQ(mail->AttachmentSlot(1)->Description, "d");
    EXPECT_EQ(failed, std::vector<std::int32_t>{first + 1});
}

} // namespace
