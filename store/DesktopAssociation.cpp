/*
 * Finds the application the desktop would open a file with, and the argument list that starts it.
 * MimeTypeOfName guesses a type from the file name through Qt's MIME database. DefaultApplication
 * walks the mimeapps.list files in the order MimeAppsLists builds, then each application folder's
 * mimeinfo.cache, and takes the first listed desktop entry that CommandFor can turn into a
 * command. CommandFor finds the entry in ApplicationFolders, reads its Exec value with KeyValue
 * and ExecOf, and ExpandExec splits that value into arguments with the file in place of its codes.
 * Each call reads the files and the environment afresh; nothing is kept between calls.
 */
#include "store/DesktopAssociation.h"

#include "platform/AsciiCase.h"
#include "platform/TextCodec.h"

#include <QMimeDatabase>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace {
// A type as RFC 6838 names them: it goes to a helper program as an argument.
bool IsPlainMimeType(const std::string& type)
{
    // Slashes are counted while any character outside the allowed set is refused. An empty string
    // gets through the loop with no slashes, so it fails before front() is reached. "text/x-c++"
    // passes; "a/b/c" and "/plain" fail.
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

// The id is appended to each application folder as a file name, so a slash or ".." is refused. It
// must also end in ".desktop" and be longer than that suffix: "app.desktop" passes and ".desktop"
// alone does not.
bool IsPlainDesktopId(const std::string& id)
{
    return id.size() > 8 && id.find('/') == std::string::npos && id.find("..") == std::string::npos &&
           id.compare(id.size() - 8, 8, ".desktop") == 0;
}

// The non-empty parts of a list, each without blanks around it.
std::vector<std::string> Split(const std::string& list, char separator)
{
    std::vector<std::string> out;
    // The loop runs while start <= size so that the part after the last separator is looked at
    // too. "a; b;" gives "a" and "b", and an empty list gives nothing. Only spaces are trimmed,
    // not tabs.
    for (std::size_t start = 0; start <= list.size();) {
        const auto end = std::min(list.find(separator, start), list.size());
        std::string part = list.substr(start, end - start);
        part.erase(0, std::min(part.find_first_not_of(' '), part.size()));
        // A part made only of blanks was already emptied by the line above, so npos + 1 wraps to 0
        // and this erase does nothing.
        part.erase(part.find_last_not_of(' ') + 1);
        if (!part.empty())
            out.push_back(part);
        start = end + 1;
    }
    return out;
}

// The value of a variable that names a list of folders, else its default.
std::vector<std::string> Folders(const char* variable, const char* fallback)
{
    // An unset variable and an empty one are treated alike: both give the fallback list.
    const char* value = std::getenv(variable);
    return Split(value && *value ? value : fallback, ':');
}

// The user's folder comes first: XDG_DATA_HOME, else .local/share under HOME, then each
// XDG_DATA_DIRS folder. With neither user variable set, only the system folders are searched.
// Every entry ends in a slash so that a desktop id can be appended directly.
std::vector<std::string> ApplicationFolders()
{
    std::vector<std::string> out;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home)
        out.push_back(std::string(home) + "/applications/");
    else if (const char* h = std::getenv("HOME"); h && *h)
        out.push_back(std::string(h) + "/.local/share/applications/");
    for (const auto& folder : Folders("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/"))
        out.push_back(folder + "/applications/");
    return out;
}

// The value of key in group of a key file (blanks around the "=" left out);
// empty when there is none.
std::string KeyValue(const std::string& path, const std::string& group, const std::string& key)
{
    // A file that cannot be opened reads as no lines, so the value comes back empty, just as for a
    // missing key.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The whole header line, brackets included, is compared with group. A group that appears
        // twice is searched both times, and a header with a trailing blank never matches.
        if (!line.empty() && line.front() == '[') {
            inGroup = line == group;
            continue;
        }
        const auto eq = line.find('=');
        if (!inGroup || eq == std::string::npos)
            continue;
        std::string name = line.substr(0, eq);
        // Only the blanks before the "=" are trimmed from the name. A line with leading blanks, or
        // a key such as "Exec[de]", does not match. The first matching line wins.
        name.erase(name.find_last_not_of(' ') + 1);
        if (name != key)
            continue;
        const auto start = line.find_first_not_of(' ', eq + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

// The value of Exec in the [Desktop Entry] group, string escapes undone.
std::string ExecOf(const std::string& path)
{
    const std::string raw = KeyValue(path, "[Desktop Entry]", "Exec");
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

// stat follows symbolic links, so a link to a regular file counts; a folder or a missing path does
// not.
bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The files that name default applications, most important first (the XDG
// rules for associating MIME types with applications).
std::vector<std::string> MimeAppsLists()
{
    // Each desktop named in XDG_CURRENT_DESKTOP, lowercased, gives a prefix that is tried before
    // the plain name in every folder. With "A:B", a folder yields a-mimeapps.list, then
    // b-mimeapps.list, then mimeapps.list.
    std::vector<std::string> desktops;
    if (const char* current = std::getenv("XDG_CURRENT_DESKTOP"); current && *current)
        for (const auto& d : Split(AsciiLowerCase(current), ':'))
            desktops.push_back(d + "-");
    desktops.push_back("");
    // Folders run from the user's config folder, to XDG_CONFIG_DIRS (default /etc/xdg), to the
    // application folders, so a user setting is met before a system one.
    std::vector<std::string> folders;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        folders.push_back(std::string(config) + "/");
    else if (const char* h = std::getenv("HOME"); h && *h)
        folders.push_back(std::string(h) + "/.config/");
    for (const auto& folder : Folders("XDG_CONFIG_DIRS", "/etc/xdg"))
        folders.push_back(folder + "/");
    for (const auto& folder : ApplicationFolders())
        folders.push_back(folder);
    std::vector<std::string> out;
    for (const auto& folder : folders)
        for (const auto& desktop : desktops)
            out.push_back(folder + desktop + "mimeapps.list");
    return out;
}

// The desktop entry ids listed for a MIME type in group of a key file.
std::vector<std::string> ListValue(const std::string& path, const std::string& group, const std::string& type)
{
    std::vector<std::string> ids;
    // Only the first line for type in the group is read. Ids that are not plain desktop ids, such
    // as "../x.desktop", are dropped.
    for (const auto& id : Split(KeyValue(path, group, type), ';'))
        if (IsPlainDesktopId(id))
            ids.push_back(id);
    return ids;
}

// The desktop entry is there to be started.
bool Installed(const std::string& desktopId) { return !DesktopAssociation::CommandFor(desktopId, "").empty(); }
} // namespace

std::string DesktopAssociation::MimeTypeOfName(const std::string& fileName)
{
    // MatchExtension decides by the name alone, so no file is opened. isDefault marks the
    // catch-all type the database gives when nothing matches; that type is reported as empty, like
    // an invalid one.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(BytesToScreen(fileName), QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? ScreenToBytes(type.name()) : std::string();
}

std::string DesktopAssociation::DefaultApplication(const std::string& mimeType)
{
    if (!IsPlainMimeType(mimeType))
        return {};
    // Read here rather than asked of a helper program: the viewer question
    // waits for the answer, and a file read never holds the window.
    const std::string type = AsciiLowerCase(mimeType);
    // The type is lowercased because keys are compared exactly, so "Text/HTML" finds the
    // "text/html" lines. Lists are tried in MimeAppsLists order and ids in the order written. An
    // id whose entry is missing or has no command is passed over rather than ending the search.
    for (const auto& list : MimeAppsLists())
        for (const auto& id : ListValue(list, "[Default Applications]", type))
            if (Installed(id))
                return id;
    // The mimeinfo.cache files are searched only when no list names an installed application, user
    // folder first.
    for (const auto& folder : ApplicationFolders())
        for (const auto& id : ListValue(folder + "mimeinfo.cache", "[MIME Cache]", type))
            if (Installed(id))
                return id;
    return {};
}

std::vector<std::string> DesktopAssociation::CommandFor(const std::string& desktopId, const std::string& file)
{
    if (!IsPlainDesktopId(desktopId))
        return {};
    // "vendor-app.desktop" may also lie as "vendor/app.desktop".
    std::vector<std::string> names = {desktopId};
    // Each dash may stand for a subfolder. "a-b-c.desktop" is sought as itself, then as
    // "a/b-c.desktop", then as "a-b/c.desktop".
    for (auto dash = desktopId.find('-'); dash != std::string::npos; dash = desktopId.find('-', dash + 1))
        names.push_back(desktopId.substr(0, dash) + "/" + desktopId.substr(dash + 1));
    // Folders form the outer loop, so an entry in a user folder, under any of the names, wins over
    // one in a system folder.
    for (const auto& folder : ApplicationFolders()) {
        for (const auto& name : names) {
            if (!IsFile(folder + name))
                continue;
            std::vector<std::string> command = ExpandExec(ExecOf(folder + name), file);
            if (!command.empty())
                return command;
            // The first file found decides. If its Exec gives no arguments the result is empty,
            // and later folders are not consulted for the same id.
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
    // inToken records that a token has begun, so "" yields an empty argument. quoted records that
    // some part of the token came from quotes, which later keeps it out of field-code expansion.
    bool inToken = false, quoted = false, inQuotes = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '"')
                inQuotes = false;
            else if (c == '\\' && i + 1 < exec.size() &&
                     std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                current += exec[++i];
            else
                current += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            // A run of blanks emits no empty tokens, because a token is emitted only once
            // something has started it.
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
    // An unclosed quote runs to the end of the string; the last token is emitted here.
    if (inToken)
        tokens.emplace_back(current, quoted);

    std::vector<std::string> args;
    bool fileUsed = false;
    for (const auto& [text, wasQuoted] : tokens) {
        if (wasQuoted) {
            // Quoted tokens pass through unchanged, so "%f" inside quotes stays literal text.
            args.push_back(text);
            continue;
        }
        // A bare file code becomes the file as its own argument, and only once: exec "app %F %f"
        // with file /x gives app /x. With an empty file the code simply vanishes.
        if (text == "%f" || text == "%F" || text == "%u" || text == "%U") {
            if (!file.empty() && !fileUsed)
                args.push_back(file);
            fileUsed = true;
            continue;
        }
        std::string out;
        bool dropped = false;
        // Inside a longer word each %x is handled in place: %% gives %, a file code is replaced by
        // the file, and any other code is removed. With file /x, "--in=%f" gives "--in=/x" and
        // "--icon=%i" gives "--icon=". A lone trailing % is kept.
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
    // When no code asked for the file, it is added as the last argument, so "viewer" with /x gives
    // viewer /x. An empty command stays empty.
    if (!fileUsed && !file.empty() && !args.empty())
        args.push_back(file);
    return args;
}
