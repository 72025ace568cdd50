/*
 * Keeps the help file name in a function-local static that SetHelpFile can replace, and answers a
 * context request with an information box.
 */
#include "platform/gui/HelpService.h"

#include "platform/gui/MessageService.h"

namespace {
std::string& File()
{
    static std::string file = "Zelvikmail32.hlp";
    return file;
}
} // namespace

void HelpService::SetHelpFile(const std::string& file) { File() = file; }
const std::string& HelpService::HelpFile() { return File(); }

void HelpService::ShowContext(int context)
{
    MessageService::MessageDlg("Help topic " + std::to_string(context) + " of " + File() + " is not installed.",
                               MsgDlgType::Information, mbOK);
}
