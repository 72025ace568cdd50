/*
 * Works out where the program keeps its data and its private temporary folder, from environment
 * variables, and creates them as needed. ProgramFolder builds the whole path and leaves the
 * creation of each missing level to MakePrivateFolders. PrivateTempFolder builds a per-user folder
 * under the runtime folder or /tmp, then creates and checks each of its two levels with
 * EnsurePrivateFolder.
 */
#include "platform/ProgramFolder.h"

#include "platform/AppError.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string WithSlash(std::string s)
{
    // An empty string comes back as "/".
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

// Makes folder (one level) private and checks it is ours and not a link.
void EnsurePrivateFolder(const std::string& folder)
{
    // EEXIST is let through because whatever is already there, whoever made it, is checked by the
    // lstat below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw EInOutError(errno, folder);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        throw EInOutError(errno, folder);
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw EInOutError(EACCES, folder, "The temporary folder " + folder + " is not a private folder of this user");
    // An existing folder of ours with group or other permission bits is narrowed to 0700 instead
    // of refused.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        throw EInOutError(errno, folder);
}

} // namespace

std::string ProgramFolder()
{
    std::string dir;
    if (const char* p = std::getenv("ZVK_PROGRAM_DIR"); p && *p) {
        dir = p;
    } else {
        std::string base;
        if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
            base = x;
        else if (const char* h = std::getenv("HOME"); h && *h)
            base = std::string(h) + "/.local/share";
        else
            base = "/tmp";
        dir = base + "/zvkmail";
    }
    dir = WithSlash(dir);
    MakePrivateFolders(dir);
    return dir;
}

std::string PrivateTempFolder()
{
    std::string base = "/tmp";
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r)
        base = r;
    // The effective uid keeps users who share a base apart; for example uid 1000 with no runtime
    // folder gives /tmp/zvkmail-1000.
    const std::string top = WithSlash(base) + "zvkmail-" + std::to_string(::geteuid());
    EnsurePrivateFolder(top);
    const std::string temp = top + "/temp";
    EnsurePrivateFolder(temp);
    return temp + "/";
}
