#pragma once
// A mailbox file whose contents break the format: never read past, always
// reported with the file's name.

#include "platform/AppError.h"

#include <string>

class EMailboxDamaged : public EInOutError {
public:
    EMailboxDamaged(const std::string& path, const std::string& reason);
};
