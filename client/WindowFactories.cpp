/*
 * Keeps one process-wide map from window kind to factory. Set fills or removes a row, Make finds
 * the row and calls its factory with the context and number, and RegisterClientWindows fills the
 * rows for the mailbox, mailbox manager, address book and compose windows.
 */
#include "client/WindowFactories.h"

#include "client/TAddressBookForm.h"
#include "client/TMailBoxManager.h"
#include "client/TMailboxForm.h"
#include "client/TNewMessageForm.h"

#include <map>

namespace {

std::map<TChildKind, WindowFactory>& Table()
{
    // A function-local static, so the table exists from the first call, whatever order other
    // statics are set up in.
    static std::map<TChildKind, WindowFactory> table;
    return table;
}

} // namespace

void WindowFactories::Set(TChildKind kind, WindowFactory make)
{
    if (make)
        Table()[kind] = std::move(make);
    else
        Table().erase(kind);
}

void WindowFactories::Clear() { Table().clear(); }

bool WindowFactories::Has(TChildKind kind) { return Table().count(kind) > 0; }

TChildForm* WindowFactories::Make(TChildKind kind, ClientContext& context, int number)
{
    const auto it = Table().find(kind);
    if (it == Table().end())
        return nullptr;
    // A copy: a factory may set rows of the table while it runs.
    const WindowFactory make = it->second;
    return make(context, number);
}

void RegisterClientWindows()
{
    // Only this factory uses number, as the mailbox to open; the others ignore it.
    WindowFactories::Set(TChildKind::MailboxWindow,
                         [](ClientContext& context, int n) -> TChildForm* { return TMailboxForm::Open(context, n); });
    WindowFactories::Set(TChildKind::MailboxManager,
                         [](ClientContext& context, int) -> TChildForm* { return new TMailBoxManager(context); });
    WindowFactories::Set(TChildKind::AddressBook,
                         [](ClientContext& context, int) -> TChildForm* { return new TAddressBookForm(context); });
    WindowFactories::Set(TChildKind::ComposeWindow,
                         [](ClientContext& context, int) -> TChildForm* { return new TNewMessageForm(context); });
}
