#pragma once
// The one table of how a window of each kind is made: a row per kind, set
// once by the client's main block (or by a test). A kind without a row cannot
// be opened yet. A factory only makes the window; the main window puts it
// into its MDI area and shows it.

#include "client/TChildForm.h"

#include <functional>

struct ClientContext;

// number: the mailbox of a mailbox window, 0 for the other kinds.
using WindowFactory = std::function<TChildForm*(ClientContext& context, int number)>;

namespace WindowFactories {
// Sets the row of kind; an empty factory removes it.
void Set(TChildKind kind, WindowFactory make);
// Removes every row.
void Clear();
bool Has(TChildKind kind);
// A new window of kind, or null when the kind has no row or its factory made none.
TChildForm* Make(TChildKind kind, ClientContext& context, int number = 0);
} // namespace WindowFactories

// The rows of the windows this version has; the client's main block calls it once.
void RegisterClientWindows();
