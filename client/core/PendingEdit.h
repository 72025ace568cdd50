#pragma once
// A queued message taken back for editing, without widgets: its recipient
// lists from the "To: ", "cc: " and "Bcc: " lines of its header block, its
// subject and the text below that block.

#include "client/core/ComposeFill.h"

#include <optional>
#include <string>
#include <vector>

namespace PendingEdit {

using Lines = std::vector<std::string>;

using Fill = ComposeFill;

// The compose window's fill for a stored queued text; none when the text has
// no empty line ending its header block. The text is only what follows that
// block: header lines never reach the editor. The subject is the "Subject: "
// line's (the index field is cut), indexSubject without one. The signature
// that sending appends now is taken off the end of the text when it stands
// there, so sending it again adds it once.
std::optional<Fill> Parse(const Lines& stored, const std::string& indexSubject, const Lines& appendedSignature);

} // namespace PendingEdit
