#include "store/DesktopAssociation.h"

#include "platform/TextCodec.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {
// A type as RFC 6838 names them: it goes to a helper program as an argument.
bool IsPlainMimeType(const std::string& type)
{
    int slashes = 0;
    for (const char c : type) {
        if (c == '/')
            ++slashes;
        else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::string_view("!#$&^_.+-").find(c) != std::string_view::npos))
            return false;
    }
    return slashes == 1 && type.front() != '/' && type.back() != '/';
}

bool IsPlainDesktopId(const std::string& id)
{
    return id.size() > 8 && id.find('/') == std::string::npos && id.find("..") == std::string::npos &&
           id.compare(id.size() - 8, 8, ".desktop") == 0;
}

std::vector<std::string> ApplicationFolders()
{
    std::vector<std::string> out;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home)
        out.push_back(std::string(home) + "/applications/");
    else if (const char* h = std::getenv("HOME"); h && *h)
        out.push_back(std::string(h) + "/.local/share/applications/");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
    for (std::size_t start = 0; start <= list.size();) {
        const auto colon = std::min(list.find(':', start), list.size());
        if (colon > start)
            out.push_back(list.substr(start, colon - start) + "/applications/");
        start = colon + 1;
    }
    return out;
}

// The value of Exec in the [Desktop Entry] group, string escapes undone.
std::string ExecOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.rfind("Exec", 0) != 0)
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos || line.find_first_not_of(' ', 4) != eq)
            continue;
        const auto start = line.find_first_not_of(' ', eq + 1);
        const std::string raw = start == std::string::npos ? std::string() : line.substr(start);
        std::string value;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char next = i + 1 < raw.size() ? raw[i + 1] : '\0';
            if (raw[i] != '\\' || next == '\0' || std::strchr("sntr\\", next) == nullptr) {
                value += raw[i];
                continue;
            }
            ++i;
            value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : '\\';
        }
        return value;
    }
    return {};
}

bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

std::string DesktopAssociation::MimeTypeOfName(const std::string& fileName)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(BytesToScreen(fileName), QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? ScreenToBytes(type.name()) : std::string();
}

std::string DesktopAssociation::DefaultApplication(const std::string& mimeType)
{
    if (!IsPlainMimeType(mimeType) || QStandardPaths::findExecutable("xdg-mime").isEmpty())
        return {};
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start("xdg-mime", {"query", "default", QString::fromLatin1(mimeType)});
    if (!p.waitForStarted(3000) || !p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    const std::string out = p.readAllStandardOutput().trimmed().toStdString();
    const std::string first = out.substr(0, out.find('\n'));
    return IsPlainDesktopId(first) ? first : std::string();
}

std::vector<std::string> DesktopAssociation::CommandFor(const std::string& desktopId, const std::string& file)
{
    if (!IsPlainDesktopId(desktopId))
        return {};
    // "vendor-app.desktop" may also lie as "vendor/app.desktop".
    std::vector<std::string> names = {desktopId};
    for (auto dash = desktopId.find('-'); dash != std::string::npos; dash = desktopId.find('-', dash + 1))
        names.push_back(desktopId.substr(0, dash) + "/" + desktopId.substr(dash + 1));
    for (const auto& folder : ApplicationFolders()) {
        for (const auto& name : names) {
            if (!IsFile(folder + name))
                continue;
            std::vector<std::string> command = ExpandExec(ExecOf(folder + name), file);
            if (!command.empty())
                return command;
            return {};
        }
    }
    return {};
}

std::vector<std::string> DesktopAssociation::ExpandExec(const std::string& exec, const std::string& file)
{
    // Split at blanks outside double quotes; inside, a backslash escapes " ` $ and itself.
    std::vector<std::pair<std::string, bool>> tokens; // text, was quoted
    std::string current;
    bool inToken = false, quoted = false, inQuotes = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '"')
                inQuotes = false;
            else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                current += exec[++i];
            else
                current += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inToken)
                tokens.emplace_back(current, quoted);
            current.clear();
            inToken = quoted = false;
        } else if (c == '"') {
            inToken = quoted = inQuotes = true;
        } else {
            current += c;
            inToken = true;
        }
    }
    if (inToken)
        tokens.emplace_back(current, quoted);

    std::vector<std::string> args;
    bool fileUsed = false;
    for (const auto& [text, wasQuoted] : tokens) {
        if (wasQuoted) {
            args.push_back(text);
            continue;
        }
        if (text == "%f" || text == "%F" || text == "%u" || text == "%U") {
            if (!file.empty() && !fileUsed)
                args.push_back(file);
            fileUsed = true;
            continue;
        }
        std::string out;
        bool dropped = false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            const char code = text[++i];
            if (code == '%') {
                out += '%';
            } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
                out += file;
                fileUsed = true;
            } else if (text.size() == 2) {
                dropped = true; // %i, %c, %k and the deprecated codes stand alone
            }
        }
        if (!dropped)
            args.push_back(out);
    }
    if (!fileUsed && !file.empty() && !args.empty())
        args.push_back(file);
    return args;
}
