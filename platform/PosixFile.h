#pragma once
// Small file helpers on POSIX calls, raising EInOutError with the system's code.

#include <string>
#include <string_view>
#include <sys/types.h>

// The folder part of path, without its last "/" ("." when there is none).
std::string FolderOfPath(const std::string& path);

// The whole file as bytes.
std::string ReadWholeFile(const std::string& path);

// Writes bytes to a temporary file in the same folder, flushes it to disk and
// renames it over path; on any failure path keeps its old contents.
void ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// Creates folder and its missing ancestors; the ones created are private (0700).
void MakePrivateFolders(const std::string& folder);

// Writes all of bytes to fd, retrying short writes; false on failure (errno set).
bool WriteAll(int fd, std::string_view bytes);
