/*
 * Starts and stops the real peers the transport tests talk to on 127.0.0.1. These are Python
 * scripts that print their port, and a POP3 server run from a config, passwd-file and maildirs
 * written under the test's folder. Each peer is a QProcess owned by its object. The destructor
 * terminates it, and a parent-death signal ends it if the test process dies first. The POP3
 * mailboxes are plain maildir folders, so messages are added, counted, kept and restored by file
 * operations alone.
 */
#include "LocalPeers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Polls done between event-loop runs of up to 20 ms plus a 1 ms sleep. The time-out is checked
// only between rounds, so the wait can overshoot ms by about one round.
bool RunEventsUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Listening on port 0 lets the system choose a port. The server closes when s goes out of scope,
// leaving the port free for the caller.
std::uint16_t FreeLocalPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Stderr goes to the test's own stderr, and only stdout is captured. A run over 120 seconds, or
// one that does not exit normally, gives -1.
int RunPython(const QStringList& args, std::string* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start("/usr/bin/python3", args);
    if (!p.waitForFinished(120000))
        return -1;
    if (output)
        *output = p.readAllStandardOutput().toStdString();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

namespace {

// A peer ends with the test process: one left behind by a crashed test would
// keep serving and hold the test's output open, so ctest would wait for it.
void EndWithTheTest(QProcess& process)
{
    // The modifier runs in the child between fork and exec. PR_SET_PDEATHSIG has the kernel send
    // it SIGTERM when the thread that started it exits.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Starts a tools/ script that prints its port on its first line.
std::uint16_t StartPortPrinter(QProcess& process, const QStringList& args)
{
    // Waits up to 5 s for the start, then up to 10 s for a full first line, giving up early if the
    // script exits. The line is trimmed of its newline before parsing. No start, no line or a
    // non-numeric line all give 0, which Started() reads as failure.
    EndWithTheTest(process);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start("/usr/bin/python3", args);
    if (!process.waitForStarted(5000))
        return 0;
    QElapsedTimer t;
    t.start();
    while (!process.canReadLine() && t.elapsed() < 10000 && process.state() == QProcess::Running)
        process.waitForReadyRead(200);
    return static_cast<std::uint16_t>(process.readLine().trimmed().toUInt());
}

void StopProcess(QProcess& process)
{
    // terminate sends SIGTERM. Only after 5 s without an exit does kill send SIGKILL, and the last
    // wait reaps the process.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

ScriptedServer::ScriptedServer(const std::string& scriptJson)
{
    // The whole script JSON goes to the script as one argument. port_ stays 0 when no port is
    // printed.
    port_ = StartPortPrinter(process_,
                             {QString(ZVK_TOOLS_DIR) + "/scripted_server.py", QString::fromStdString(scriptJson)});
}

ScriptedServer::~ScriptedServer() { StopProcess(process_); }

SmtpSink::SmtpSink(const std::string& folder)
{
    // The folder is the script's one argument, where it stores what it receives.
    port_ = StartPortPrinter(process_, {QString(ZVK_TOOLS_DIR) + "/smtp_sink.py", QString::fromStdString(folder)});
}

SmtpSink::~SmtpSink() { StopProcess(process_); }

namespace {

void WriteText(const std::string& path, const std::string& text)
{
    // Binary and truncating, so the text lands byte for byte and replaces any earlier file of that
    // name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool PortOpen(std::uint16_t port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    // A connection within 200 ms counts as listening. This is used to poll the POP3 server's
    // readiness below.
    return s.waitForConnected(200);
}

} // namespace

DovecotServer::DovecotServer(const std::string& folder, const std::string& user, const std::string& password)
    : DovecotServer(folder, {{user, password}})
{
}

DovecotServer::DovecotServer(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& users)
    : folder_(folder + "dovecot/")
{
    // On this early return port_ stays 0 and problem_ explains why, so callers check Problem()
    // before using the server.
    if (!fs::exists("/usr/sbin/dovecot")) {
        problem_ = "dovecot is not installed";
        return;
    }
    // Mail is owned by an unprivileged uid: nobody when we are root, else ourselves.
    bool root = ::geteuid() == 0;
    uid_ = root ? 65534 : ::geteuid();
    gid_ = root ? 65534 : ::getegid();
    fs::create_directories(folder_ + "run");
    fs::create_directories(folder_ + "state");
    std::string passwd;
    // Each user becomes one passwd-file entry, user:{PLAIN}password:uid:gid::home::, read by both
    // the passdb and the userdb below. Each user also gets a maildir with new, cur and tmp.
    for (const auto& [user, password] : users) {
        std::string home = folder_ + "home/" + user;
        maildirs_[user] = home + "/Maildir/";
        for (const char* sub : {"new", "cur", "tmp"})
            fs::create_directories(maildirs_[user] + sub);
        passwd += user + ":{PLAIN}" + password + ":" + std::to_string(uid_) + ":" + std::to_string(gid_) + "::" + home +
                  "::\n";
    }
    // users must not be empty. The first user's mailbox becomes the default for the overloads
    // without a user.
    maildir_ = maildirs_[users.front().first];
    // The mail uid must reach its home through the scratch folders.
    for (fs::path p = folder_; p.has_relative_path() && p != p.root_path(); p = p.parent_path()) {
        // Walks upward from folder_ and opens each ancestor to 0755 while it lies under /tmp/,
        // stopping at the first one outside it.
        if (p.string().rfind("/tmp/", 0) != 0)
            break;
        ::chmod(p.c_str(), 0755);
    }
    ::chmod(folder_.c_str(), 0755);
    // As root, everything under home goes to the mail uid so the server, running as that uid, can
    // write the maildirs. The recursive iterator does not visit home itself, hence the separate
    // chown after it.
    if (root)
        for (const auto& e : fs::recursive_directory_iterator(folder_ + "home"))
            ::chown(e.path().c_str(), uid_, gid_);
    if (root)
        ::chown((folder_ + "home").c_str(), uid_, gid_);
    // The port is chosen before the config is written, because the config's pop3 listener names
    // it.
    port_ = FreeLocalPort();
    WriteText(folder_ + "users", passwd);
    // When not root, the login name (empty if getlogin returns null) becomes the server's internal
    // and login user below.
    std::string me = root ? "" : std::string(::getlogin() ? ::getlogin() : "");
    std::string conf =
        "protocols = pop3\n"
        "listen = 127.0.0.1\n"
        "base_dir = " +
        folder_ +
        "run\n"
        "state_dir = " +
        folder_ +
        "state\n"
        "log_path = " +
        folder_ +
        "dovecot.log\n"
        "ssl = no\n"
        "disable_plaintext_auth = no\n"
        "auth_mechanisms = plain\n"
        "mail_location = maildir:~/Maildir\n"
        "first_valid_uid = 1\n"
        "pop3_uidl_format = %08Xu%08Xv\n"
        "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u " +
        folder_ +
        "users\n}\n"
        "userdb {\n  driver = passwd-file\n  args = username_format=%u " +
        folder_ +
        "users\n}\n"
        "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = " +
        std::to_string(port_) +
        "\n  }\n}\n"
        "service anvil {\n  chroot =\n}\n";
    if (!root)
        conf += "default_internal_user = " + me + "\ndefault_login_user = " + me + "\n";
    WriteText(folder_ + "dovecot.conf", conf);
    // Its own processes outlive the master for a moment: they get no pipe of ours.
    EndWithTheTest(process_);
    process_.setStandardOutputFile(QString::fromStdString(folder_ + "dovecot.out"));
    process_.setStandardErrorFile(QString::fromStdString(folder_ + "dovecot.out"), QIODevice::Append);
    // -F keeps the master in the foreground so QProcess tracks it, and -c points it at the config
    // written above.
    process_.start("/usr/sbin/dovecot", {"-F", "-c", QString::fromStdString(folder_ + "dovecot.conf")});
    if (!process_.waitForStarted(5000)) {
        problem_ = "dovecot did not start";
        return;
    }
    QElapsedTimer t;
    t.start();
    // Polls the port every 50 ms for up to 15 s, giving up early if the master exits. problem_
    // then points at the log.
    while (!PortOpen(port_)) {
        if (t.elapsed() > 15000 || process_.state() == QProcess::NotRunning) {
            problem_ = "dovecot does not listen; see " + folder_ + "dovecot.log";
            return;
        }
        QThread::msleep(50);
    }
}

DovecotServer::~DovecotServer() { StopProcess(process_); }

void DovecotServer::AddMessage(const std::string& name, const std::string& bytes)
{
    AddMessage(std::string(), name, bytes);
}

void DovecotServer::AddMessage(const std::string& user, const std::string& name, const std::string& bytes)
{
    // An empty or unknown user falls back to the first user's maildir. The message is written
    // under tmp, handed to the mail uid, then renamed into new, so the server does not see a
    // partly written file.
    const std::string& maildir = user.empty() || !maildirs_.count(user) ? maildir_ : maildirs_.at(user);
    std::string tmp = maildir + "tmp/" + name;
    WriteText(tmp, bytes);
    ::chown(tmp.c_str(), uid_, gid_);
    fs::rename(tmp, maildir + "new/" + name);
}

int DovecotServer::MessageCount() const { return MessageCount(std::string()); }

int DovecotServer::MessageCount(const std::string& user) const
{
    // Counts the entries in new and cur together, that is, messages whether or not a session has
    // seen them yet.
    const std::string& maildir = user.empty() || !maildirs_.count(user) ? maildir_ : maildirs_.at(user);
    int n = 0;
    for (const char* sub : {"new", "cur"})
        for (const auto& e : fs::directory_iterator(maildir + sub)) {
            (void)e;
            ++n;
        }
    return n;
}

void DovecotServer::KeepMessages(const std::string& user, const std::string& folder)
{
    // Whatever folder held before is removed. Hard links need folder on the same filesystem as the
    // maildir, and they keep each file's current name.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* sub : {"new", "cur"})
        for (const auto& e : fs::directory_iterator(maildirs_.at(user) + sub))
            fs::create_hard_link(e.path(), folder + "/" + e.path().filename().string());
}

void DovecotServer::Reseed(const std::string& user, const std::string& folder)
{
    // The server's index and identifier files go with the folder.
    const std::string& maildir = maildirs_.at(user);
    // Removing the whole maildir also drops the server's index and identifier files. The kept
    // messages then return under new as unseen, and the recreated directories go to the mail uid.
    // at() throws for an unknown user.
    fs::remove_all(maildir);
    for (const char* sub : {"", "new", "cur", "tmp"}) {
        fs::create_directories(maildir + sub);
        ::chown((maildir + sub).c_str(), uid_, gid_);
    }
    for (const auto& e : fs::directory_iterator(folder))
        fs::create_hard_link(e.path(), maildir + "new/" + e.path().filename().string());
}
