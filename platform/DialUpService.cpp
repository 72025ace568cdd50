/*
 * Passes dial progress to OnProgress through the event loop of home_, and turns a dial state
 * number into its text, with an error text taking precedence.
 */
#include "platform/DialUpService.h"

#include <QMetaObject>

DialUpService::DialUpService() = default;
DialUpService::~DialUpService() = default;

void DialUpService::Report(const std::string& handle, const DialUpProgress& progress)
{
    // Queued even on the own thread: a dial's caller sees its states after Dial returned.
    QMetaObject::invokeMethod(
        &home_,
        [this, handle, progress] {
            // OnProgress is read when the call runs, so the handler set at that time is the one
            // called.
            if (OnProgress)
                OnProgress(handle, progress);
        },
        Qt::QueuedConnection);
}

std::string RasStateText(int state, const std::string& error)
{
    // A non-empty error replaces any state text.
    if (!error.empty())
        return error;
    static const struct {
        int State;
        const char* Text;
    } texts[] = {
        {0, "Opening port"},
        {1, "Port opened"},
        {2, "Connecting device"},
        {3, "Device connected"},
        {4, "All devices connected"},
        {5, "Start authenticating"},
        {6, "Authentication: notify"},
        {7, "Authentication: retry"},
        {8, "Authentication: callback"},
        {9, "Authentication: change password"},
        {10, "Authentication: projecting"},
        {11, "Authentication: link speed"},
        {12, "Authentication: acknowledge"},
        {13, "Authentication: reauthenticate"},
        {14, "Authenticated"},
        {15, "Preparing for callback"},
        {16, "Waiting for modem reset"},
        {17, "Waiting for callback"},
        {18, "Projected"},
        {19, "Start authentication"},
        {20, "Callback complete"},
        {21, "Logging on network"},
        {0x1000, "Interactive"},
        {0x1001, "Retry Authentication"},
        {0x1002, "Callback set by caller"},
        {0x1003, "Password expired"},
        {0x2000, "Connected"},
        {0x2001, "Disconnected"},
    };
    // States are looked up by value; one not in the table, such as 22, gives an empty text.
    for (const auto& t : texts)
        if (t.State == state)
            return t.Text;
    return {};
}
