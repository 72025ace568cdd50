#pragma once
// The settings store: one object opened on the settings key; each operation
// works in one section (a sub-key) of it. Missing sections and values yield
// the caller's default.

#include "platform/RegistryTree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RegistryFile;

class TWinRegistry {
public:
    // Opens key below HKEY_CURRENT_USER, creating it when missing; file
    // defaults to the user's settings file.
    explicit TWinRegistry(const std::string& key, RegistryFile* file = nullptr);
    // Writes what a batch still holds; errors at this point are dropped.
    ~TWinRegistry();
    TWinRegistry(const TWinRegistry&) = delete;
    TWinRegistry& operator=(const TWinRegistry&) = delete;

    std::string ReadString(const std::string& section, const std::string& ident, const std::string& def);
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    std::int32_t ReadInteger(const std::string& section, const std::string& ident, std::int32_t def);
    void WriteInteger(const std::string& section, const std::string& ident, std::int32_t value);
    bool ReadBool(const std::string& section, const std::string& ident, bool def);
    void WriteBool(const std::string& section, const std::string& ident, bool value);
    // Replaces strings by the value names of section; a missing section leaves it untouched.
    void ReadSection(const std::string& section, std::vector<std::string>& strings);
    // Merges name=value lines of section into strings (see the settings unit).
    // A value of another kind than string raises, or, when wrongKind is
    // given, is taken as its number in decimal and its name added there.
    void ReadSectionValues(const std::string& section, std::vector<std::string>& strings,
                           std::vector<std::string>* wrongKind = nullptr);
    void EraseSection(const std::string& section);
    // Removes one value of section; nothing when it is not there.
    void DeleteKey(const std::string& section, const std::string& ident);

    // Between BeginUpdate and EndUpdate, writes are kept and land in one
    // atomic rewrite; reads see them. EndUpdate raises when that write fails.
    void BeginUpdate();
    void EndUpdate();

    const std::string& Key() const { return path_; }
    // The settings file, and the line of value ident in it as last read (0: unknown).
    const std::string& FileName() const;
    int LineOf(const std::string& section, const std::string& ident);

private:
    using Change = std::function<void(RegistryTree&)>;
    std::string SectionPath(const std::string& section) const;
    const RegistryValue* Find(const RegistryTree& tree, const std::string& section, const std::string& ident) const;
    std::shared_ptr<const RegistryTree> View();
    void Apply(Change change);
    void Commit();

    RegistryFile& file_;
    std::string path_;
    int batchDepth_ = 0;
    std::shared_ptr<const RegistryTree> batchBasis_; // the tree when the batch began
    std::shared_ptr<RegistryTree> batchTree_;        // its copy with the batch's writes, from the first
    std::vector<Change> batch_;
};
