#pragma once
// The settings tree in memory: keys in the order they were created, each with
// its values in the order they were first written. Names compare without
// regard to ASCII case and keep the case first written, except a key path
// component that holds "/": that is a folder of the file system (the program
// folder), whose letter case matters.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class RegistryKind { String, DWord };

struct RegistryValue {
    std::string Name;
    RegistryKind Kind = RegistryKind::String;
    std::string Text;        // String: any bytes, NUL included
    std::int32_t Number = 0; // DWord
    int Line = 0;            // its line in the file it was read from; 0 when set since
};

struct RegistryKey {
    std::string Path; // full path, components joined by "\", root included
    std::vector<RegistryValue> Values;

    RegistryValue* FindValue(std::string_view name);
    const RegistryValue* FindValue(std::string_view name) const;
    // Sets name to the value, keeping its place when it already exists.
    void SetValue(RegistryValue value);
    // Removes name; false when there was none.
    bool RemoveValue(std::string_view name);
};

class RegistryTree {
public:
    RegistryKey* FindKey(std::string_view path);
    const RegistryKey* FindKey(std::string_view path) const;
    // The key at path, created with every missing ancestor when absent.
    RegistryKey& CreateKey(std::string_view path);
    // Removes the key and all keys below it; false when it did not exist.
    bool EraseKey(std::string_view path);

    const std::vector<RegistryKey>& Keys() const { return keys_; }

    // REGEDIT4 text. Parse raises ERegistryError naming fileName and the line.
    static RegistryTree Parse(std::string_view text, const std::string& fileName);
    std::string Serialize() const;

    // A key path component may hold neither "\" nor a control character.
    static bool IsValidKeyPath(std::string_view path);
    // Whether two key paths name the same key.
    static bool SameKeyPath(std::string_view a, std::string_view b);

private:
    std::vector<RegistryKey> keys_;
};
