/*
 * Copies byte ranges from one descriptor to another, in the order they are added. Add extends the
 * current run while each text follows it directly, and otherwise closes the run through EndRun.
 * EndRun flushes the buffer and sends a long run through CopyFileRange; a short run is read into
 * the buffer, which WriteBuffer writes to the target at written_. Flush must come last, or queued
 * bytes never reach the file.
 */
#include "store/TextCopier.h"

#include "platform/FileDescriptor.h"
#include "store/EMailboxDamaged.h"

#include <string_view>

TextCopier::TextCopier(const FileDescriptor& from, FileDescriptor& to, std::int64_t at)
    : from_(from), to_(to), buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)), written_(at)
{
}

std::int64_t TextCopier::Add(std::int64_t offset, std::int64_t size)
{
    // Suppose the run covers offset 100 with length 50. A text at 150 extends it; a text at 160
    // closes it and starts a new run.
    if (length_ > 0 && offset != start_ + length_)
        EndRun();
    if (length_ == 0)
        start_ = offset;
    length_ += size;
    queued_ += size;
    // The result is the text's position among the copies: after 30 queued bytes, adding 20 more
    // returns 30.
    return queued_ - size;
}

void TextCopier::Flush()
{
    EndRun();
    WriteBuffer();
}

void TextCopier::EndRun()
{
    if (length_ == 0)
        return;
    if (length_ >= kBufferBytes) {
        // The buffer goes out first so the output keeps the order of the Add calls.
        WriteBuffer();
        if (CopyFileRange(from_, start_, to_, written_, length_) < length_)
            throw EMailboxDamaged(from_.Path(), "a message text ends early");
        written_ += length_;
    } else {
        // Since length_ is below kBufferBytes, the run always fits once the buffer has been
        // emptied.
        if (used_ + length_ > kBufferBytes)
            WriteBuffer();
        if (from_.ReadAt(buffer_.get() + used_, std::size_t(length_), start_) < std::size_t(length_))
            throw EMailboxDamaged(from_.Path(), "a message text ends early");
        used_ += length_;
    }
    length_ = 0;
}

void TextCopier::WriteBuffer()
{
    if (used_ == 0)
        return;
    to_.WriteAt(std::string_view(buffer_.get(), std::size_t(used_)), written_);
    written_ += used_;
    used_ = 0;
}
