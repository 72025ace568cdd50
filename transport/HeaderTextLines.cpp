#include "transport/HeaderTextLines.h"

#include "transport/EncodedWords.h"
#include "transport/TransportLimits.h"

bool HeaderTextLines::Add(std::string_view line, std::string& done)
{
    if (holding_ && FoldBetweenWords(held_, line) &&
        held_.size() + line.size() <= TransportLimits::kMaxJoinedHeaderTextBytes) {
        held_.append(line);
        return false;
    }
    const bool complete = Flush(done);
    held_.assign(line);
    holding_ = true;
    return complete;
}

bool HeaderTextLines::Flush(std::string& done)
{
    if (!holding_)
        return false;
    done = DecodeHeaderWords(held_);
    holding_ = false;
    return true;
}

void HeaderTextLines::Reset()
{
    held_.clear();
    holding_ = false;
}
