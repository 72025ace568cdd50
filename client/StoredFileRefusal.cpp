/*
 * Loads the signature while telling a refused stored file at most once for each path in a run,
 * through a set of paths that lives for the whole process.
 */
#include "client/StoredFileRefusal.h"

#include "client/core/Signature.h"
#include "platform/FileDescriptor.h"
#include "platform/ProgramFolder.h"
#include "platform/gui/MessageService.h"

#include <set>

void TellNotRegularOnce(const ENotRegularFile& e)
{
    static std::set<std::string> told;
    // The insert's second member is true only for a path not yet in the set, so refusing the same
    // path again shows no second box.
    if (told.insert(e.Path).second)
        MessageService::ShowError(e.what());
}

std::vector<std::string> SignatureOrNone(TSettingsVariables& s)
{
    try {
        return LoadSignature(ProgramFolder(), s);
    } catch (const ENotRegularFile& e) {
        TellNotRegularOnce(e);
        return {};
    }
}
