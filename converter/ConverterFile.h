#pragma once
// A file descriptor owned by the utility, and the few file-system calls its
// jobs need. Every failure raises ConverterError with the system's code.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <string_view>

class ConverterFile {
public:
    ConverterFile() = default;
    ConverterFile(const ConverterFile&) = delete;
    ConverterFile& operator=(const ConverterFile&) = delete;
    ConverterFile(ConverterFile&& other) noexcept;
    ConverterFile& operator=(ConverterFile&& other) noexcept;
    ~ConverterFile();

    static ConverterFile OpenForReading(const std::string& path);
    // Mode of every file the utility writes: the client's files are private.
    static constexpr mode_t PrivateMode = 0600;
    // Creates path or truncates the file of that name (never through a link), mode PrivateMode.
    static ConverterFile CreateTruncated(const std::string& path);

    // Up to size bytes; 0 at the end of the file.
    std::size_t Read(char* buffer, std::size_t size);
    // Up to size bytes from position; 0 at or past the end of the file.
    std::size_t ReadAt(char* buffer, std::size_t size, std::int64_t position);
    void Write(std::string_view bytes);
    void WriteAt(std::string_view bytes, std::int64_t position);
    std::int64_t Size() const;
    // Flushes the file's data to the disk.
    void Sync();
    // Starts writing size bytes from position to the disk without waiting
    // (0: to the end), so that a later Sync finds less to do. Durability
    // still comes from Sync alone.
    void StartSync(std::int64_t position, std::int64_t size) noexcept;
    void Close();
    // Whether this file is a regular file of the caller's, with path its one
    // name (not reached through a link).
    bool IsPlainOwnFile(const std::string& path) const;
    // Gives the file PrivateMode; false when that failed.
    bool MakePrivate() noexcept;
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

    static bool Exists(const std::string& path);
    // Size of the file at path; -1 when there is none.
    static std::int64_t SizeOf(const std::string& path);
    // Renames from over to, replacing a file of that name in one step.
    static void Rename(const std::string& from, const std::string& to);
    // Renames from to to, failing with EEXIST when to exists.
    static void RenameNoReplace(const std::string& from, const std::string& to);
    // Makes a second name for path's file (a hard link, else an exclusive copy).
    static void KeepCopy(const std::string& path, const std::string& copy);
    // Removes path; a missing file is no error. Returns false on failure.
    static bool Remove(const std::string& path) noexcept;
    // Makes the renames inside folder durable.
    static void SyncFolder(const std::string& folder) noexcept;
    // Whether Sync and SyncFolder reach the disk: on unless switched off.
    // Only the fuzz target switches it off: its files are thrown away, and
    // the syncs took nearly all of its time.
    static void SetDurable(bool durable) noexcept;
    static bool Durable() noexcept;

private:
    ConverterFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};
