#include "client/WebLinks.h"

#include "platform/AsciiCase.h"
#include "platform/Launcher.h"
#include "platform/gui/MessageService.h"
#include "store/Settings.h"

void OpenURLInBrowser(const std::string& url)
{
    if (Settings.Options.Browser.empty()) {
        MessageService::MessageDlg(
            "You have not configured a web browser. Use the Setup|Options menu choice to configure one.",
            MsgDlgType::Information, mbOK);
        return;
    }
    std::string error;
    if (!Launcher::Start(Settings.Options.Browser, {url}, &error))
        MessageService::MessageDlg(error, MsgDlgType::Error, mbOK);
}

bool IsOpenableWebLink(const std::string& url)
{
    std::size_t rest = 0;
    for (const char* scheme : {"http://", "https://", "ftp://"})
        if (StartsWithNoCase(url, scheme))
            rest = std::string(scheme).size();
    if (rest == 0 || rest == url.size())
        return false;
    // The whole address is scanned, scheme included, so a space, tab or newline anywhere refuses
    // it.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return false;
    return true;
}

void OpenMessageLink(const std::string& link)
{
    // A marked "www." address has no scheme of its own.
    const std::string url = StartsWithNoCase(link, "www.") ? "http://" + link : link;
    if (!IsOpenableWebLink(url)) {
        MessageService::MessageDlg("Only web addresses (http, https and ftp) are opened from messages.",
                                   MsgDlgType::Information, mbOK);
        return;
    }
    OpenURLInBrowser(url);
}
