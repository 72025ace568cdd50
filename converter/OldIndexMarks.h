#pragma once
// What a damaged index still knows about its messages: their flags and
// attachment numbers, found again by the Offset and Size of a text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct IndexMarks {
    char Flag = 'U';
    std::int32_t AttachStart = 0;
    std::int32_t AttachEnd = 0;
};

class OldIndexMarks {
public:
    // Reads the records of the index at path; a missing or short file yields
    // no marks, a file that cannot be read raises ConverterError.
    void Load(const std::string& path);
    // The marks of the record with this Offset and Size, or null. Quickest
    // when asked in the order of the offsets, as a repair asks.
    const IndexMarks* Find(std::int64_t offset, std::int64_t size) const;
    std::size_t RecordCount() const { return marks_.size(); }

private:
    struct Entry {
        std::int64_t Offset;
        std::int64_t Size;
        IndexMarks Marks;
    };
    std::vector<Entry> marks_; // by Offset, one for each
    // Where the next Find looks first: past the entry found last. A lookup
    // by hash or halving would miss the cache once or more for every message.
    mutable std::size_t next_ = 0;
};
