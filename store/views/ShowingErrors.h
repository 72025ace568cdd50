#pragma once
// Runs an event handler's work so that no exception leaves it: an error is
// shown in the error box, as the application would show it.

#include "platform/gui/MessageService.h"

#include <exception>

template <class Work>
void RunShowingErrors(Work&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        MessageService::ShowError(e.what());
    } catch (...) {
        MessageService::ShowError("Unknown error");
    }
}
