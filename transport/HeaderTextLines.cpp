/*
 * Joins raw header lines into readable text, one line behind. Add holds each line until the next
 * one shows whether it continues. Flush turns the held line into decoded text, and a From line
 * goes through AddressFieldText so that its display name keeps its structure. After the last line,
 * Flush must be called or that line stays held.
 */
#include "transport/HeaderTextLines.h"

#include "transport/EncodedWords.h"
#include "transport/MailboxAddress.h"
#include "transport/TransportLimits.h"

#include "platform/AsciiCase.h"

namespace {
constexpr std::string_view kFrom = "From:";
}

bool HeaderTextLines::Add(std::string_view line, std::string& done)
{
    // A fold is appended only when FoldBetweenWords allows it and the joined text stays within the
    // limit; otherwise the held line is given out and this line starts anew.
    if (holding_ && FoldBetweenWords(held_, line) &&
        held_.size() + line.size() <= TransportLimits::kMaxJoinedHeaderTextBytes) {
        held_.append(line);
        return false;
    }
    const bool complete = Flush(done);
    // A reply reads the sender's name and address from the stored From
    // field, so its lines keep their structure; its folded lines too.
    if (line.empty() || (line.front() != ' ' && line.front() != '\t'))
        fromField_ = StartsWithNoCase(line, kFrom);
    held_.assign(line);
    holding_ = true;
    return complete;
}

bool HeaderTextLines::Flush(std::string& done)
{
    if (!holding_)
        return false;
    if (!fromField_) {
        done = DecodeHeaderWords(held_);
    } else {
        const std::string_view line = held_;
        const std::size_t name = StartsWithNoCase(line, kFrom) ? kFrom.size() : 0;
        done.assign(line.substr(0, name)).append(AddressFieldText(line.substr(name)));
    }
    holding_ = false;
    return true;
}

void HeaderTextLines::Reset()
{
    held_.clear();
    holding_ = false;
    fromField_ = false;
}
