#include "converter/window/UtilitySignals.h"

#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gPipe[2] = {-1, -1};
volatile std::sig_atomic_t gReceived = 0;

// Only async-signal-safe work here: the event loop does the rest.
void OnSignal(int)
{
    gReceived = 1;
    const char c = 1;
    const int saved = errno;
    [[maybe_unused]] const auto n = ::write(gPipe[1], &c, 1);
    errno = saved;
}

// Empties the pipe; true when something was in it.
bool Drain()
{
    char buf[64];
    bool any = false;
    while (::read(gPipe[0], buf, sizeof buf) > 0)
        any = true;
    return any;
}

struct Receiver {
    QPointer<QSocketNotifier> notifier;
    std::function<void()> action;
};

Receiver& TheReceiver()
{
    static Receiver r;
    return r;
}

} // namespace

void UtilitySignals::Hold()
{
    if (gPipe[0] >= 0)
        return;
    // Both ends never block: a burst of signals cannot stall the handler, and
    // draining stops at an empty pipe.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

bool UtilitySignals::Received() { return gReceived != 0; }

void UtilitySignals::ActOn(QObject* owner, std::function<void()> onSignal)
{
    Hold();
    if (gPipe[0] < 0)
        return;
    Receiver& r = TheReceiver();
    delete r.notifier.data();
    r.action = std::move(onSignal);
    auto* notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, owner);
    r.notifier = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        if (Drain() && TheReceiver().action)
            TheReceiver().action();
    });
    // A signal that came before this receiver was there is acted on by it too
    // (whatever the one before did covered only its own stage of the start):
    // one more byte in the pipe makes the new notifier fire at the next turn
    // of the loop, as for any signal, never inside a call that merely
    // delivers posted events.
    if (Received()) {
        const char c = 1;
        [[maybe_unused]] const auto n = ::write(gPipe[1], &c, 1);
    }
}
