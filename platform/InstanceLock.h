#pragma once
// One running client per program folder: an exclusive lock on a file in it,
// held until the object dies (or the process ends).

#include <string>

class InstanceLock {
public:
    explicit InstanceLock(const std::string& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the folder; false when another does.
    bool Acquire();

private:
    std::string path_;
    int fd_ = -1;
};
