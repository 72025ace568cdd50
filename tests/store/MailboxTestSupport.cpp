#include "MailboxTestSupport.h"

#include "store/TWinRegistry.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <map>

namespace {
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void PutString(std::string& b, std::size_t at, const std::string& s)
{
    b[at] = char(s.size());
    std::memcpy(&b[at + 1], s.data(), s.size());
}

void Put32(std::string& b, std::size_t at, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((std::uint32_t(v) >> (8 * i)) & 0xff);
}
} // namespace

std::string ExpectedRecord(const RecordFields& f)
{
    std::string b(267, '\0');
    PutString(b, 0, f.from);
    PutString(b, 81, f.to);
    PutString(b, 162, f.subject);
    PutString(b, 203, f.date);
    Put32(b, 244, f.size);
    Put32(b, 248, f.lines);
    Put32(b, 252, f.offset);
    Put32(b, 256, f.attachStart);
    Put32(b, 260, f.attachEnd);
    b[264] = char(f.part & 0xff);
    b[265] = char((f.part >> 8) & 0xff);
    b[266] = f.flag;
    return b;
}

std::string WithHeader(std::string b, std::int32_t mailboxSize, std::int32_t trash, std::int32_t next,
                       std::int16_t count)
{
    Put32(b, 244, mailboxSize);
    Put32(b, 248, trash);
    Put32(b, 252, next);
    b[264] = char(count & 0xff);
    b[265] = char((count >> 8) & 0xff);
    return b;
}

std::int32_t Le32(const std::string& b, std::size_t at)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= std::uint32_t(std::uint8_t(b[at + i])) << (8 * i);
    return std::int32_t(u);
}

std::int16_t Le16(const std::string& b, std::size_t at)
{
    return std::int16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8));
}

std::string PairProblems(const std::string& folder, const std::string& stem)
{
    const std::string idx = ReadAll(folder + stem + ".idx");
    const std::string mbx = ReadAll(folder + stem + ".mbx");
    if (idx.size() < 267)
        return "index shorter than a record";
    const std::int32_t size = Le32(idx, 244), trash = Le32(idx, 248), next = Le32(idx, 252);
    const std::int16_t count = Le16(idx, 264);
    if (count < 0)
        return "negative count";
    if (idx.size() != std::size_t(count + 1) * 267)
        return "index holds " + std::to_string(idx.size()) + " bytes for " + std::to_string(count) + " messages";
    if (next != size || std::int64_t(mbx.size()) != size)
        return "sizes differ: MailboxSize " + std::to_string(size) + ", NextOffset " + std::to_string(next) +
               ", message file " + std::to_string(mbx.size());
    std::int64_t sum = trash;
    std::map<std::int32_t, std::int32_t> ranges;
    for (int n = 1; n <= count; ++n) {
        const std::size_t at = std::size_t(n) * 267;
        const std::int32_t s = Le32(idx, at + 244), off = Le32(idx, at + 252);
        if (s < 1 || off < 0 || std::int64_t(off) + s > size)
            return "record " + std::to_string(n) + " points outside the message file";
        if (mbx[std::size_t(off + s - 1)] != '\0')
            return "record " + std::to_string(n) + " does not end with its NUL";
        for (std::size_t f : {std::size_t(0), std::size_t(81)})
            if (std::uint8_t(idx[at + f]) > 80)
                return "length byte above capacity";
        for (std::size_t f : {std::size_t(162), std::size_t(203)})
            if (std::uint8_t(idx[at + f]) > 40)
                return "length byte above capacity";
        ranges[off] = s;
        sum += s;
    }
    std::int64_t end = 0;
    for (const auto& [off, s] : ranges) {
        if (off < end)
            return "texts overlap";
        end = std::int64_t(off) + s;
    }
    if (sum != size)
        return "sizes plus trash give " + std::to_string(sum) + ", not " + std::to_string(size);
    return {};
}

void MailboxTest::SetUp()
{
    ScratchEnvironment::SetUp();
    box = std::make_unique<TNMailBox>();
    box->SetMailBoxes({"m0=Messages Received", "m1=Messages Sent", "m2=Trash Can", "m3=Pending Messages", "work=Work"});
    box->SetMailBoxDirectory(ProgramDir() + "mailbox");
}

void MailboxTest::TearDown()
{
    box.reset();
    ScratchEnvironment::TearDown();
}

void MailboxTest::Append(std::int32_t n, const std::vector<std::string>& lines, const std::string& subject, char flag,
                         bool toGroup)
{
    box->SetCurrentMailBoxNumber(n);
    box->Msg_Text = lines;
    box->Msg_From = "a@b";
    box->Msg_To = "c@d";
    box->Msg_Subject = subject;
    box->Msg_Date = "d";
    box->Msg_Flag = flag;
    box->Msg_AttachStart = box->Msg_AttachEnd = 0;
    if (toGroup)
        box->AppendMessageToGroup();
    else
        box->AppendMessage();
}

void MailboxTest::AppendAsAnotherWriter(std::int32_t n, const std::vector<std::string>& lines,
                                        const std::string& subject)
{
    TNMailBox other;
    other.SetMailBoxes(box->MailBoxes());
    other.SetMailBoxDirectory(Folder());
    other.SetCurrentMailBoxNumber(n);
    other.Msg_Text = lines;
    other.Msg_Subject = subject;
    other.AppendMessage();
}

std::int32_t MailboxTest::Unread(const std::string& stem)
{
    return TWinRegistry(box->IniFile()).ReadInteger("UnreadMessages", stem, -1);
}

void MailboxTest::SetUnread(const std::string& stem, std::int32_t value)
{
    TWinRegistry(box->IniFile()).WriteInteger("UnreadMessages", stem, value);
}
