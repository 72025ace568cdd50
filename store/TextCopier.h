#pragma once
// Copies message texts from one message file to another, in the order they
// are added. Texts that lie back to back in the original are copied as one
// run. A long run is copied by the kernel; shorter ones are read straight
// into a buffer that is written out a buffer at a time, so that many small
// texts cost no write or kernel copy each.

#include <cstdint>
#include <memory>

class FileDescriptor;

class TextCopier {
public:
    // The copies go to to from byte at on, one after another.
    TextCopier(const FileDescriptor& from, FileDescriptor& to, std::int64_t at = 0);

    // Queues the text at offset; returns its offset from the copies' start.
    std::int64_t Add(std::int64_t offset, std::int64_t size);
    // Copies what is queued and writes the buffer out; a text that ends
    // early in the original raises EMailboxDamaged.
    void Flush();
    std::int64_t Written() const { return queued_; }

private:
    // Bytes gathered before they are written; a run this long or longer is
    // copied by the kernel instead.
    static constexpr std::int64_t kBufferBytes = 1 << 20;

    void EndRun();
    void WriteBuffer();

    const FileDescriptor& from_;
    FileDescriptor& to_;
    std::unique_ptr<char[]> buffer_;
    std::int64_t used_ = 0;               // bytes in buffer_
    std::int64_t written_ = 0;            // where the next bytes go in to
    std::int64_t start_ = 0, length_ = 0; // the run being queued
    std::int64_t queued_ = 0;             // bytes of every text queued
};
