#pragma once
// The settings tree in memory: keys in the order they were created, each with
// its values in the order they were first written. Names compare without
// regard to ASCII case and keep the case first written, except a key path
// component that holds "/": that is a folder of the file system (the program
// folder), whose letter case matters.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class RegistryKind { String, DWord };

struct RegistryValue {
    std::string Name;
    RegistryKind Kind = RegistryKind::String;
    std::string Text;        // String: any bytes, NUL included
    std::int32_t Number = 0; // DWord
    int Line = 0;            // its line in the file it was read from; 0 when set since
};

// Folded names (lower case) to places in a vector; found by string_view too.
struct RegistryNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using RegistryNameIndex = std::unordered_map<std::string, std::size_t, RegistryNameHash, std::equal_to<>>;

class RegistryKey {
public:
    explicit RegistryKey(std::string path) : path_(std::move(path)) {}

    // Full path, components joined by "\", root included.
    const std::string& Path() const { return path_; }
    // In the order they were first written.
    const std::vector<RegistryValue>& Values() const { return values_; }

    const RegistryValue* FindValue(std::string_view name) const;
    // Sets name to the value, keeping its place when it already exists.
    void SetValue(RegistryValue value);
    // Removes name; false when there was none.
    bool RemoveValue(std::string_view name);

private:
    friend class RegistryTree; // its reader sizes a key's values once per block

    // Values looked up one by one up to this many; from then on by name.
    static constexpr std::size_t kIndexedFrom = 16;
    std::size_t PlaceOf(std::string_view name) const; // values_.size() when absent

    std::string path_;
    std::vector<RegistryValue> values_;
    RegistryNameIndex byName_; // lower-case name; empty, or one entry per value
};

class RegistryTree {
public:
    RegistryKey* FindKey(std::string_view path);
    const RegistryKey* FindKey(std::string_view path) const;
    // The key at path, created with every missing ancestor when absent.
    RegistryKey& CreateKey(std::string_view path);
    // Removes the key and all keys below it; false when it did not exist.
    bool EraseKey(std::string_view path);

    // In the order they were created.
    const std::vector<RegistryKey>& Keys() const { return keys_; }

    // REGEDIT4 text. Parse raises ERegistryError naming fileName and the line.
    static RegistryTree Parse(std::string_view text, const std::string& fileName);
    std::string Serialize() const;

    // A key path component may hold neither "\" nor a control character.
    static bool IsValidKeyPath(std::string_view path);
    // Whether two key paths name the same key.
    static bool SameKeyPath(std::string_view a, std::string_view b);

private:
    // The path with its case-blind components lower-cased: equal for paths
    // that SameKeyPath holds the same, and as long as the path.
    static std::string FoldedPath(std::string_view path);

    std::vector<RegistryKey> keys_;
    RegistryNameIndex byPath_; // folded path to its key in keys_
};
