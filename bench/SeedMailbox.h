#pragma once
// Mailbox pairs written straight to disk for the benchmarks, so that a large
// mailbox costs seconds to make, not an append per message.

#include <string>

// Writes folder/stem.idx and .mbx with count messages of textSize bytes each;
// with trashEvery > 0 every trashEvery-th text is left out of the index as trash.
void WriteSeedPair(const std::string& folder, const std::string& stem, int count, int textSize, int trashEvery = 0);
