#pragma once
// The settings unit: the process-wide settings variables, the mailbox list,
// and their load from and save to the settings store.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TMultiPOPAccount {
    std::string Server;
    std::string UserID;
    std::string Password; // clear text in memory, scrambled in the store
    std::int32_t Port = 0;
    bool Use = false;
    bool DeleteFromHost = false;
};

struct TSettingsVariables {
    struct {
        std::string Name, ID, RetAddress, Organization, TimeZone;
    } User;
    struct {
        std::string Server;
        std::int32_t Port = 0;
    } SMTP;
    struct {
        std::string Server;
        std::int32_t Port = 0;
        std::string Password;
    } POP3;
    struct {
        std::int32_t LastMailbox = 0;
        std::int32_t LastAttachment = 0;
    } Mailbox;
    struct {
        bool AutoAddAddress = false, FullHeaders = false, SaveSent = false, AddTextToReply = false,
             UseSignature = false, AutoCheckStart = false, AutoCheckMail = false, DeleteFromHost = false;
        std::int32_t AutoCheckMinutes = 0;
        std::string Browser, Recorder;
    } Options;
    struct {
        bool UseFilters = false;
        std::int32_t Waste = 0;
        bool SaveOpenWindows = false, CheckWhenSending = false, UseKillFile = false, MinimizeToTray = false,
             EmptyTrashOnExit = false, OverrideUIDL = false, DeliveryReceipt = false;
    } AdvOptions;
    // Additional accounts 1 to 5 at indexes 0 to 4.
    std::array<TMultiPOPAccount, 5> MultiPOP;
};

// Every window reads and the settings dialogs change these.
extern TSettingsVariables Settings;
// One "stem=title" line per mailbox, in mailbox-number order.
extern std::vector<std::string> MailboxList;

// The settings key the start-up built; every later reader and writer uses it.
extern std::string SettingsKey;

// "Software\Zelvik\Zelvik Mail\" + program folder + "zvkmail.ini".
std::string BuildSettingsKey(const std::string& programFolder);
// The key for the running program's folder.
std::string BuildSettingsKey();

// Reads every setting into the variables and MailboxList; on the first run it
// stores the defaults and the four standard mailboxes. A value of the wrong
// kind is reported (once a process) through SettingsProblem and read as its
// default; every other value is kept.
void LoadSettings();
// Writes every variable and MailboxList back, but only once LoadSettings has
// read them completely: what was never read is never written over the file.
// A value reported as of the wrong kind stays as it is in the file until its
// variable is changed.
void SaveSettings();

// True after a LoadSettings that read every value; false again when one failed.
extern bool SettingsLoaded;
// Shows a report about the settings file (the client shows a box); empty: none.
extern std::function<void(const std::string&)> SettingsProblem;

// The stored-password form and back; passwords are at most 255 bytes.
void ScramblePassword(const std::string& clear, std::string& stored);
void UnscramblePassword(const std::string& stored, std::string& clear);

// ZVK_PASSWORD_KEY when set and not empty, else the key the program was built with.
std::string PasswordKey();
