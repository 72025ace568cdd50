#pragma once
// The settings file that stands in for the per-user registry: REGEDIT4 text,
// private to the user, shared safely between processes. Every change is made
// under an exclusive lock on a side file, from the tree as it is on disk at
// that moment, and lands by an atomic rename.

#include "platform/RegistryTree.h"

#include <functional>
#include <memory>
#include <string>

class RegistryFile {
public:
    explicit RegistryFile(std::string path);

    // $ZVK_REGISTRY, else ${XDG_CONFIG_HOME:-$HOME/.config}/zvkmail/registry.reg.
    static std::string DefaultPath();
    // The shared object for DefaultPath() as it is now.
    static RegistryFile& Default();

    const std::string& Path() const { return path_; }

    // The tree as it is on disk; an empty tree when the file does not exist.
    std::shared_ptr<const RegistryTree> Read();

    // Applies change to the current tree and writes the result atomically.
    // A file that does not parse is never overwritten: the parse error is raised.
    void Update(const std::function<void(RegistryTree&)>& change);
    // The same for a batch that made changed from basis by change: while the
    // tree on disk is still basis, changed is written as it stands.
    void Update(const std::function<void(RegistryTree&)>& change, const std::shared_ptr<const RegistryTree>& basis,
                std::shared_ptr<RegistryTree> changed);

    // Removes the scratch copies that writers which died mid-write left beside the file.
    void RemoveStaleScratch();

private:
    struct Stamp {
        unsigned long long dev = 0, ino = 0, size = 0;
        long long mtimeNs = 0;
        bool exists = false;
        bool operator==(const Stamp&) const = default;
    };
    int OpenLock(bool exclusive) const;
    Stamp CurrentStamp() const;
    std::shared_ptr<const RegistryTree> LoadLocked();
    void WriteLocked(const RegistryTree& tree);

    std::string path_;
    std::shared_ptr<const RegistryTree> cached_;
    Stamp cachedStamp_;
};
