#pragma once
// The limits of the client's windows, with the reason beside each.

namespace ClientLimits {

// Characters the compose window's editor holds: the message editor's own
// limit. Typing, pasting and loading stop there; a larger text would also
// freeze the window while it is laid out and checked for spelling.
constexpr int kEditorMaxChars = 1000000;

// A file larger than this many bytes holds more characters than the editor
// takes whatever its encoding (three bytes a character at most, once a line
// break's CR LF became one character), so it is refused without being read.
constexpr long long kEditorMaxFileBytes = 3LL * kEditorMaxChars + 2;

// How long the program's end waits for the server's reply once a message's
// end of data has gone out: long enough for a server that files the message
// before it answers, short enough that the end, which a session logout
// allows only a few seconds in all, still comes in time.
constexpr int kDataReplyWaitAtEndMs = 3000;

} // namespace ClientLimits
