/*
 * Turns a queued message's stored text back into a compose fill, reading its header block through
 * OutgoingLayout::ReadStoredText and making the field texts from the recipient lists.
 */
#include "client/core/PendingEdit.h"

#include "client/core/ComposeRecipients.h"
#include "client/core/OutgoingLayout.h"

#include <algorithm>

std::optional<PendingEdit::Fill> PendingEdit::Parse(const Lines& stored, const std::string& indexSubject,
                                                    const Lines& appendedSignature)
{
    std::optional<OutgoingLayout::StoredOutgoing> m = OutgoingLayout::ReadStoredText(stored);
    if (!m)
        return std::nullopt;
    Fill f;
    f.Caption = "Edit Pending Message";
    f.FromQueue = true;
    f.Subject = m->Subject.value_or(indexSubject);
    f.To = std::move(m->To);
    f.Cc = std::move(m->Cc);
    f.Bcc = std::move(m->Bcc);
    f.ToText = ComposeRecipients::FieldText(f.To);
    f.CcText = ComposeRecipients::FieldText(f.Cc);
    f.BccText = ComposeRecipients::FieldText(f.Bcc);
    f.Text = std::move(m->Text);
    const Lines& sig = appendedSignature;
    // Compared from the end: text A, B, S1, S2 with signature S1, S2 keeps A, B; an empty or
    // longer signature leaves it whole.
    if (!sig.empty() && f.Text.size() >= sig.size() && std::equal(sig.rbegin(), sig.rend(), f.Text.rbegin()))
        f.Text.resize(f.Text.size() - sig.size());
    return f;
}
