/*
 * Loads and saves the process-wide settings through two tables of rows, each tying a section and
 * value name to a variable and its default. LoadSettings reads the head rows, then the Mailboxes
 * section into MailboxList, then the tail rows, all inside one BeginUpdate and EndUpdate;
 * SaveSettings writes the same three parts in the same order. A value of the wrong kind is read as
 * its default, remembered in Unreadable and reported through Problems. SaveRows leaves that value
 * in the file while the variable still equals that default. Passwords pass through
 * ScramblePassword on the way out and UnscramblePassword on the way in.
 */
#include "store/Settings.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCodec.h"
#include "platform/Version.h"
#include "store/TWinRegistry.h"

#include <cstdlib>
#include <map>
#include <set>
#include <type_traits>
#include <variant>

TSettingsVariables Settings;
std::vector<std::string> MailboxList;
std::string SettingsKey;
bool SettingsLoaded = false;
std::function<void(const std::string&)> SettingsProblem;

namespace {

constexpr std::size_t kMaxPasswordBytes = 255; // the stored form's length byte
constexpr std::size_t kMaxTitleBytes = 999;
constexpr std::int32_t kDefaultPop3Port = 110;

// Marks a row whose string variable is held in clear text but stored scrambled; LoadRows and
// SaveRows handle it apart from plain strings.
struct Password {
    std::string* clear;
};

// One row of the settings table: where it lives, its variable and default.
struct Setting {
    const char* section;
    std::string name;
    std::variant<std::string*, std::int32_t*, bool*, Password> variable;
    // The default's kind matches the variable's; a Password row takes a string default.
    std::variant<std::string, std::int32_t, bool> def;
};

// These rows are read before the mailbox list, because LoadSettings then tests LastMailbox, whose
// default -1 means the store gave no value.
std::vector<Setting> HeadSettings()
{
    auto& s = Settings;
    return {
        {"User", "Name", &s.User.Name, std::string()},
        {"User", "ID", &s.User.ID, std::string()},
        {"User", "RetAddress", &s.User.RetAddress, std::string()},
        {"User", "Organization", &s.User.Organization, std::string()},
        {"User", "TimeZone", &s.User.TimeZone, std::string("+0000")},
        {"SMTP", "Server", &s.SMTP.Server, std::string()},
        {"SMTP", "Port", &s.SMTP.Port, std::int32_t(25)},
        {"POP3", "Server", &s.POP3.Server, std::string()},
        {"POP3", "Port", &s.POP3.Port, std::int32_t(110)},
        {"POP3", "Password", Password{&s.POP3.Password}, std::string()},
        {"Mailbox", "LastMailbox", &s.Mailbox.LastMailbox, std::int32_t(-1)},
        {"Mailbox", "LastAttachment", &s.Mailbox.LastAttachment, std::int32_t(0)},
    };
}

std::vector<Setting> TailSettings()
{
    auto& o = Settings.Options;
    auto& a = Settings.AdvOptions;
    std::vector<Setting> rows = {
        {"Options", "AutoAddAddress", &o.AutoAddAddress, true},
        {"Options", "FullHeaders", &o.FullHeaders, false},
        {"Options", "SaveSent", &o.SaveSent, true},
        {"Options", "AddTextToReply", &o.AddTextToReply, true},
        {"Options", "UseSignature", &o.UseSignature, false},
        {"Options", "AutoCheckStart", &o.AutoCheckStart, false},
        {"Options", "AutoCheckMail", &o.AutoCheckMail, false},
        {"Options", "DeleteFromHost", &o.DeleteFromHost, true},
        {"Options", "AutoCheckMinutes", &o.AutoCheckMinutes, std::int32_t(30)},
        {"Options", "Browser", &o.Browser, std::string()},
        {"Options", "Recorder", &o.Recorder, std::string()},
        {"AdvOptions", "UseFilters", &a.UseFilters, false},
        {"AdvOptions", "Waste", &a.Waste, std::int32_t(25)},
        {"AdvOptions", "SaveOpenWindows", &a.SaveOpenWindows, true},
        {"AdvOptions", "CheckWhenSending", &a.CheckWhenSending, false},
        {"AdvOptions", "UseKillFile", &a.UseKillFile, false},
        {"AdvOptions", "MinimizeToTray", &a.MinimizeToTray, false},
        {"AdvOptions", "EmptyTrashOnExit", &a.EmptyTrashOnExit, true},
        {"AdvOptions", "OverrideUIDL", &a.OverrideUIDL, false},
        {"AdvOptions", "DeliveryReceipt", &a.DeliveryReceipt, false},
    };
    // Accounts 1 to 5 map to MultiPOP[0] to [4] and to value names with the number appended, e.g.
    // Server3 and Use3 for MultiPOP[2].
    for (int n = 1; n <= 5; ++n) {
        auto& acc = Settings.MultiPOP[n - 1];
        const std::string num = std::to_string(n);
        rows.push_back({"MultiPOP", "Server" + num, &acc.Server, std::string()});
        rows.push_back({"MultiPOP", "UserID" + num, &acc.UserID, std::string()});
        rows.push_back({"MultiPOP", "Password" + num, Password{&acc.Password}, std::string()});
        rows.push_back({"MultiPOP", "Port" + num, &acc.Port, kDefaultPop3Port});
        rows.push_back({"MultiPOP", "Use" + num, &acc.Use, false});
        rows.push_back({"MultiPOP", "DeleteFromHost" + num, &acc.DeleteFromHost, true});
    }
    return rows;
}

using Value = std::variant<std::string, std::int32_t, bool>;

// Values of the wrong kind, by section and name, with the default read for
// each: the file keeps them as they are until the variable changes.
std::map<std::string, Value>& Unreadable()
{
    // Static, so entries outlive one LoadSettings and are seen by every later SaveSettings of the
    // process.
    static std::map<std::string, Value> values;
    return values;
}

std::string NameKey(const std::string& section, const std::string& name)
{
    // Both parts are lower-cased, so the same value named in another letter case gives the same
    // key: User and Name give user\name.
    return AsciiLowerCase(section) + "\\" + AsciiLowerCase(name);
}

Value Current(const Setting& r)
{
    // Password rows yield the clear text, which is what a default recorded in Unreadable is
    // compared against.
    if (const auto* p = std::get_if<Password>(&r.variable))
        return *p->clear;
    if (auto* s = std::get_if<std::string*>(&r.variable))
        return **s;
    if (auto* i = std::get_if<std::int32_t*>(&r.variable))
        return **i;
    return *std::get<bool*>(r.variable);
}

const char* KindName(const Value& v)
{
    return std::holds_alternative<std::string>(v) ? "text"
           : std::holds_alternative<bool>(v)      ? "yes/no value"
                                                  : "number";
}

// Reports collected during one LoadSettings; each value is reported once a process.
class Problems {
public:
    explicit Problems(TWinRegistry& reg) : reg_(reg) {}
    void WrongKind(const std::string& section, const std::string& name, const char* wanted,
                   const std::string& taken = "its default is used")
    {
        const int line = reg_.LineOf(section, name);
        // A line number of 0 or less is left out of the text.
        const std::string where = reg_.FileName() + (line > 0 ? ", line " + std::to_string(line) : std::string());
        // The set is static and keyed by file, line and value, so a repeated LoadSettings adds no
        // second text for the same spot.
        if (!Reported().insert(where + "\n" + NameKey(section, name)).second)
            return;
        texts_.push_back("Settings file " + where + ": the value \"" + name + "\" of section " + section +
                         " is not a " + wanted + "; " + taken + ".");
    }
    void Report() const
    {
        // Without a handler the collected texts are dropped.
        if (texts_.empty() || !SettingsProblem)
            return;
        std::string all;
        for (const auto& t : texts_)
            all += (all.empty() ? "" : "\r") + t;
        SettingsProblem(all);
    }

private:
    static std::set<std::string>& Reported()
    {
        static std::set<std::string> reported;
        return reported;
    }
    TWinRegistry& reg_;
    std::vector<std::string> texts_;
};

void LoadRows(TWinRegistry& reg, const std::vector<Setting>& rows, Problems& problems)
{
    for (const auto& r : rows) {
        try {
            if (const auto* p = std::get_if<Password>(&r.variable))
                UnscramblePassword(reg.ReadString(r.section, r.name, std::get<std::string>(r.def)), *p->clear);
            else if (auto* s = std::get_if<std::string*>(&r.variable))
                **s = reg.ReadString(r.section, r.name, std::get<std::string>(r.def));
            else if (auto* i = std::get_if<std::int32_t*>(&r.variable))
                **i = reg.ReadInteger(r.section, r.name, std::get<std::int32_t>(r.def));
            else
                *std::get<bool*>(r.variable) = reg.ReadBool(r.section, r.name, std::get<bool>(r.def));
            // A value that reads cleanly now is no longer held back from saving.
            Unreadable().erase(NameKey(r.section, r.name));
        } catch (const ERegistryError&) {
            // The batch reads from memory: the only error here is a value of another kind.
            std::visit(
                [&](const auto& def) {
                    using T = std::decay_t<decltype(def)>;
                    // Password rows are handled first, because std::get<T*> with T = std::string
                    // finds no std::string* in a Password row and would throw.
                    if (const auto* p = std::get_if<Password>(&r.variable))
                        *p->clear = std::get<std::string>(r.def);
                    else
                        *std::get<T*>(r.variable) = def;
                },
                r.def);
            // SaveRows compares the variable with this default to decide whether the file's value
            // may be overwritten.
            Unreadable()[NameKey(r.section, r.name)] = r.def;
            problems.WrongKind(r.section, r.name, KindName(r.def));
        }
    }
}

void SaveRows(TWinRegistry& reg, const std::vector<Setting>& rows)
{
    for (const auto& r : rows) {
        const auto unreadable = Unreadable().find(NameKey(r.section, r.name));
        if (unreadable != Unreadable().end()) {
            // While the variable still equals the default taken at load, the odd value stays in
            // the file untouched; once it differs, the entry is dropped and the new value is
            // written.
            if (unreadable->second == Current(r))
                continue;
            Unreadable().erase(unreadable);
        }
        if (const auto* p = std::get_if<Password>(&r.variable)) {
            std::string stored;
            ScramblePassword(*p->clear, stored);
            reg.WriteString(r.section, r.name, stored);
        } else if (auto* s = std::get_if<std::string*>(&r.variable)) {
            reg.WriteString(r.section, r.name, **s);
        } else if (auto* i = std::get_if<std::int32_t*>(&r.variable)) {
            reg.WriteInteger(r.section, r.name, **i);
        } else {
            reg.WriteBool(r.section, r.name, *std::get<bool*>(r.variable));
        }
    }
}

// Stems m0 to m3 with their titles, in the "stem=title" form of MailboxList.
const char* const kStandardMailboxes[] = {
    "m0=Messages Received",
    "m1=Messages Sent",
    "m2=Trash Can",
    "m3=Pending Messages",
};

} // namespace

std::string BuildSettingsKey(const std::string& programFolder)
{
    // The program folder and the ini name end the key, so each installation folder gets its own
    // settings.
    return "Software\\Zelvik\\Zelvik Mail\\" + programFolder + "zvkmail.ini";
}

std::string BuildSettingsKey() { return BuildSettingsKey(ProgramFolder()); }

std::string PasswordKey()
{
    // A set, non-empty environment variable takes precedence over the built-in key.
    if (const char* k = std::getenv("ZVK_PASSWORD_KEY"); k && *k)
        return k;
    return ZVK_PASSWORD_KEY_DEFAULT;
}

void ScramblePassword(const std::string& clear, std::string& stored)
{
    const std::string key = PasswordKey();
    const std::string text = CutToCapacity(clear, kMaxPasswordBytes);
    // Each byte becomes the clear byte plus the key byte plus half the key length, modulo 256:
    // with a 6-byte key the shift is 3, and clear byte 97 with key byte 10 gives 110.
    const unsigned shift = static_cast<unsigned>(key.size() / 2);
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(
            (static_cast<unsigned char>(text[i]) + static_cast<unsigned char>(key[i % key.size()]) + shift) & 0xFF);
    stored = std::move(out);
}

void UnscramblePassword(const std::string& stored, std::string& clear)
{
    const std::string key = PasswordKey();
    const unsigned shift = static_cast<unsigned>(key.size() / 2);
    std::string out(stored.size(), '\0');
    for (std::size_t i = 0; i < stored.size(); ++i)
        out[i] = static_cast<char>(
            (static_cast<unsigned char>(stored[i]) + 512 - static_cast<unsigned char>(key[i % key.size()]) - shift) &
            0xFF);
    clear = std::move(out);
}

void LoadSettings()
{
    // Cleared first, so SaveSettings does nothing during the load; it stays false if any read
    // below throws.
    SettingsLoaded = false;
    TWinRegistry reg(BuildSettingsKey());
    reg.BeginUpdate(); // one consistent view of the file for all the reads
    Problems problems(reg);
    LoadRows(reg, HeadSettings(), problems);
    // -1 is the default of LastMailbox, so this holds when the store has no such value, or holds
    // -1.
    const bool firstRun = Settings.Mailbox.LastMailbox == -1;
    if (firstRun) {
        // The four standard mailboxes go in before the section is read.
        for (const char* line : kStandardMailboxes)
            MailboxList.emplace_back(line);
    }
    // On a first run too: user mailboxes already listed in the store are kept
    // after the standard four rather than dropped by the save below.
    // A mailbox whose title is a number stays listed under that number, so
    // its files stay reachable; the file keeps the value until it is retitled.
    std::vector<std::string> notText;
    reg.ReadSectionValues("Mailboxes", MailboxList, &notText);
    for (const auto& name : notText) {
        // Each name in notText is read as a number and recorded, so SaveSettings can write it back
        // as a number while the title stays that number.
        const std::int32_t number = reg.ReadInteger("Mailboxes", name, 0);
        Unreadable()[NameKey("Mailboxes", name)] = number;
        problems.WrongKind("Mailboxes", name, "text",
                           "its number " + std::to_string(number) + " is taken as the title");
    }
    if (firstRun)
        Settings.Mailbox.LastMailbox = static_cast<std::int32_t>(MailboxList.size()) - 1;
    LoadRows(reg, TailSettings(), problems);
    // A stored port of 0 becomes the POP3 default 110.
    for (auto& acc : Settings.MultiPOP)
        if (acc.Port == 0)
            acc.Port = kDefaultPop3Port;
    reg.EndUpdate();
    // Set before the first-run save, which would otherwise return at once.
    SettingsLoaded = true;
    problems.Report();
    if (firstRun)
        SaveSettings();
}

void SaveSettings()
{
    if (!SettingsLoaded)
        return;
    TWinRegistry reg(BuildSettingsKey());
    reg.BeginUpdate();
    SaveRows(reg, HeadSettings());
    // The section is erased and rewritten whole, so mailboxes removed from MailboxList leave the
    // file.
    reg.EraseSection("Mailboxes");
    for (const auto& line : MailboxList) {
        // The stem is the text before the first "="; a line without one gives the whole line as
        // the stem and an empty title.
        const auto eq = line.find('=');
        const std::string stem = line.substr(0, eq);
        const std::string title = eq == std::string::npos ? std::string()
                                                          : CutToCapacity(line.substr(eq + 1), kMaxTitleBytes);
        const auto number = Unreadable().find(NameKey("Mailboxes", stem));
        if (number != Unreadable().end()) {
            const auto* n = std::get_if<std::int32_t>(&number->second);
            // A title is written back as a number only while it is still that number's decimal
            // text, e.g. 7 and "7"; a retitled mailbox loses the entry and is written as a string.
            if (n && std::to_string(*n) == title) {
                reg.WriteInteger("Mailboxes", stem, *n);
                continue;
            }
            Unreadable().erase(number);
        }
        reg.WriteString("Mailboxes", stem, title);
    }
    SaveRows(reg, TailSettings());
    reg.EndUpdate();
}
