#pragma once
// Small file helpers on POSIX calls, raising EInOutError with the system's code.

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

class FileDescriptor;

// The folder part of path, without its last "/" ("." when there is none).
std::string FolderOfPath(const std::string& path);

// The whole file as bytes.
std::string ReadWholeFile(const std::string& path);

// Writes bytes to a scratch file beside path (path + ".zvk-scratch-XXXXXX"), flushes it to
// disk and renames it over path; on any failure path keeps its old contents.
// The file gets mode, less what an existing file at path does not allow.
void ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600);
// The same with the contents written by fill.
void ReplaceFileAtomically(const std::string& path, const std::function<void(FileDescriptor&)>& fill,
                           mode_t mode = 0600);

// Removes, in folder, the scratch files an interrupted ReplaceFileAtomically
// left for the files owned(fileName) says are ours. Only this user's plain
// files of the marked scratch names are removed: names without the marker
// may be a person's own copies ("address.bk.backup") and stay. The caller makes sure nobody is writing them now.
void RemoveStaleScratchFiles(const std::string& folder, const std::function<bool(std::string_view)>& owned);

// Creates folder and its missing ancestors; the ones created are private (0700).
void MakePrivateFolders(const std::string& folder);

// Writes all of bytes to fd, retrying short writes; false on failure (errno set).
bool WriteAll(int fd, std::string_view bytes);
