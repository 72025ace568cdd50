#pragma once
// Real peers for the transport tests, started on 127.0.0.1 high ports and
// stopped when the object goes: Dovecot for POP3, scripted Python servers
// for hostile cases.

#include <QProcess>
#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Runs the event loop until done() is true or ms have passed; false on time-out.
bool RunEventsUntil(const std::function<bool()>& done, int ms = 20000);

// A free TCP port on 127.0.0.1.
std::uint16_t FreeLocalPort();

// Runs /usr/bin/python3 with args; its exit code (-1 when it did not run).
int RunPython(const QStringList& args, std::string* output = nullptr);

// tools/scripted_server.py playing one connection.
class ScriptedServer {
public:
    explicit ScriptedServer(const std::string& scriptJson);
    ~ScriptedServer();
    bool Started() const { return port_ != 0; }
    std::uint16_t Port() const { return port_; }

private:
    QProcess process_;
    std::uint16_t port_ = 0;
};

// tools/smtp_sink.py: aiosmtpd storing each message as <n>.eml and <n>.env in
// folder and each command in dialogue.txt; it refuses a bare HELO name and
// 8-bit header bytes as a strict Postfix does.
class SmtpSink {
public:
    explicit SmtpSink(const std::string& folder);
    ~SmtpSink();
    bool Started() const { return port_ != 0; }
    std::uint16_t Port() const { return port_; }

private:
    QProcess process_;
    std::uint16_t port_ = 0;
};

// Dovecot serving POP3 for passwd-file users, from its own config in folder.
class DovecotServer {
public:
    DovecotServer(const std::string& folder, const std::string& user, const std::string& password);
    // Several users, each with a mailbox of its own; the first is the default one.
    DovecotServer(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& users);
    ~DovecotServer();
    // Empty when running, else what went wrong.
    const std::string& Problem() const { return problem_; }
    std::uint16_t Port() const { return port_; }
    // Puts a message into the (first) user's mailbox.
    void AddMessage(const std::string& name, const std::string& bytes);
    void AddMessage(const std::string& user, const std::string& name, const std::string& bytes);
    // Number of messages in the (first) user's mailbox now.
    int MessageCount() const;
    int MessageCount(const std::string& user) const;
    // Keeps the user's messages as they are now (hard links in folder), for Reseed.
    void KeepMessages(const std::string& user, const std::string& folder);
    // Gives the user a fresh mailbox again: the kept messages, new and
    // unindexed, as before the first session that saw them.
    void Reseed(const std::string& user, const std::string& folder);

private:
    std::string folder_;
    std::string maildir_;
    std::map<std::string, std::string> maildirs_;
    std::uint16_t port_ = 0;
    QProcess process_;
    std::string problem_;
    unsigned uid_ = 0;
    unsigned gid_ = 0;
};
