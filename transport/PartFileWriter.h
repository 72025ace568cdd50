#pragma once
// The file one MIME part is decoded into: created (or truncated) without
// following a link, written through a buffer, and every failure kept.

#include <cstddef>
#include <string>
#include <string_view>

class PartFileWriter {
public:
    PartFileWriter() = default;
    PartFileWriter(const PartFileWriter&) = delete;
    PartFileWriter& operator=(const PartFileWriter&) = delete;
    ~PartFileWriter();

    // False with Error() set when the file cannot be created.
    bool Open(const std::string& path);
    // False with Error() set when the bytes cannot be written.
    bool Write(std::string_view bytes);
    // Writes what is buffered and closes; false with Error() set on failure.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    std::size_t Written() const { return written_; }
    const std::string& Error() const { return error_; }

private:
    bool Flush();
    void Fail(const char* what);
    int fd_ = -1;
    std::string path_;
    std::string buffer_;
    std::size_t written_ = 0;
    std::string error_;
};
