#pragma once
// The table of MIME types the client knows: extension, description and
// viewer program of each. Read from its file once, written back as a whole.

#include "store/records/TMimeTypeEntry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMimeManager {
public:
    // Reads the table from fileName ("mime.def"). A missing file gives the
    // built-in rows and is written; a short file gets its missing built-in
    // rows back; an unreadable one raises and is never written over.
    explicit TMimeManager(const std::string& fileName);
    // Writes the table back (see Save); errors cannot leave a destructor.
    ~TMimeManager();
    TMimeManager(const TMimeManager&) = delete;
    TMimeManager& operator=(const TMimeManager&) = delete;

    // Rewrites the file atomically from the rows; raises on failure.
    void Save();

    std::int32_t Count() const { return std::int32_t(rows_.size()); }
    // Index 1 to Count, else ERangeError "Index out of range".
    void GetItem(std::int32_t Index, TMimeTypeEntry& Entry) const;
    // Row of the first entry of this type, 0 when absent.
    std::int32_t IndexOf(const std::string& MimeType) const;
    // The type for a file name by its extension (first 3 characters).
    std::string TypeForFile(const std::string& FileName) const;
    std::string ExtensionOf(const std::string& MimeType) const;
    // 0 when absent or the catch-all first row, else the row's UserViewer.
    std::uint8_t ViewerState(const std::string& MimeType) const;
    // The desktop's default program for files like FileName; empty when none.
    std::string FindAssociatedProgram(const std::string& FileName) const;
    // The program to suggest as the viewer of a type without one: the
    // desktop's default for the table's type, else for FileName's name.
    std::string SuggestedViewer(const std::string& FileName, const std::string& MimeType) const;
    void SetViewer(const std::string& MimeType, const std::string& Program);
    // Starts the type's viewer, or the desktop's default application for the
    // type or for FileName's own name, with FileName as its one argument.
    bool Launch(const std::string& FileName, const std::string& MimeType);
    // The desktop entry Launch would start for a type of the table without a
    // viewer of its own; empty when the type has one, is not in the table, or
    // the desktop has none.
    std::string DesktopViewer(const std::string& FileName, const std::string& MimeType) const;
    // Built-in rows stay.
    void Delete(std::int32_t Index);
    // Overwrites the first row of the same type and extension, else adds one.
    void AddOrReplace(const TMimeTypeEntry& Entry);

    // The rows every table starts with, in their order.
    static const std::vector<TMimeTypeEntry>& BuiltInRows();

private:
    void Read();
    const TMimeTypeEntry* Find(const std::string& MimeType) const;
    // The program of a desktop entry, as a path when it is on the PATH; empty when none.
    static std::string ProgramOfEntry(const std::string& desktopId);

    std::string fileName_;
    std::vector<std::unique_ptr<TMimeTypeEntry>> rows_;
};
