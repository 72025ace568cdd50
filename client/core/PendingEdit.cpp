#include "client/core/PendingEdit.h"

#include "client/core/ComposeRecipients.h"
#include "store/SettingsUtilities.h"

#include <algorithm>

std::string PendingEdit::EntryOf(const std::string& value)
{
    std::string address, name;
    SplitAddress(value, address, name);
    // A stored entry without an address is written "name <>".
    if (address.empty())
        address = name;
    return name.empty() ? address : address + "|" + name;
}

std::optional<PendingEdit::Fill> PendingEdit::Parse(const Lines& stored, const std::string& indexSubject,
                                                    const Lines& signature, bool signatureOn)
{
    const auto blank = std::find(stored.begin(), stored.end(), std::string());
    if (blank == stored.end())
        return std::nullopt;
    Fill f;
    f.Caption = "Edit Pending Message";
    f.Subject = indexSubject;
    const struct {
        const char* prefix;
        Lines ComposeFill::*list;
    } kinds[] = {{"To: ", &ComposeFill::To}, {"cc: ", &ComposeFill::Cc}, {"Bcc: ", &ComposeFill::Bcc}};
    for (auto it = stored.begin(); it != blank; ++it) {
        // The layout is our own: the prefixes are compared as written.
        for (const auto& k : kinds)
            if (it->rfind(k.prefix, 0) == 0)
                (f.*k.list).push_back(EntryOf(it->substr(std::string(k.prefix).size())));
        if (it->rfind("Subject: ", 0) == 0)
            f.Subject = it->substr(9);
    }
    f.ToText = ComposeRecipients::FieldText(f.To);
    f.CcText = ComposeRecipients::FieldText(f.Cc);
    f.BccText = ComposeRecipients::FieldText(f.Bcc);
    f.Text.assign(blank + 1, stored.end());
    // Sending appends a blank line and the signature's lines.
    if (signatureOn && !signature.empty() && f.Text.size() > signature.size() &&
        std::equal(signature.rbegin(), signature.rend(), f.Text.rbegin()) &&
        f.Text[f.Text.size() - signature.size() - 1] == " ")
        f.Text.resize(f.Text.size() - signature.size() - 1);
    return f;
}
