/*
 * Has TerminationSignals run a closure that closes the window, or that calls onSignal in its
 * place.
 */
#include "platform/gui/SignalCloser.h"

#include "platform/TerminationSignals.h"

#include <QPointer>
#include <QWidget>

void CloseOnTerminationSignals(QWidget* window, std::function<void()> onSignal)
{
    QPointer<QWidget> target(window);
    TerminationSignals::ActOn(window, [target, onSignal] {
        // The window may be gone by the time the signal is acted on; then nothing happens.
        if (!target)
            return;
        if (onSignal)
            onSignal();
        else
            target->close();
    });
}
