#pragma once
// SIGTERM and SIGINT close the given window as its Exit command would, so a
// session end or a kill saves state like a normal exit.

class QWidget;

#include <functional>

// onSignal replaces the plain close when given (for example to wait for running work first).
void CloseOnTerminationSignals(QWidget* window, std::function<void()> onSignal = {});
