#pragma once
// The one boundary between our code and Qt's event handling: runs f, and an
// error it raises is shown in the error box (the class library's default
// handler), so no exception travels back through Qt's code.

#include <functional>

void Guarded(const std::function<void()>& f);
