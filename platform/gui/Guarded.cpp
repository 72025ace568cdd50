/*
 * Runs a callable and turns any exception it throws into an error box, so control returns normally
 * to the caller.
 */
#include "platform/gui/Guarded.h"

#include "platform/gui/MessageService.h"

#include <exception>

void Guarded(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        MessageService::ShowError(e.what());
    } catch (...) {
        MessageService::ShowError("An unexpected error occurred");
    }
}
