#pragma once
// Mailboxes for the benchmarks: pairs written straight to disk, so that a
// large mailbox costs seconds to make, not an append per message, and timed
// runs of appends through the store.

#include <cstdint>
#include <string>
#include <vector>

class TNMailBox;

// A scratch folder ending in "/" that the settings file and the program folder
// point into (through the environment); empty when it cannot be made.
std::string MakeScratchInstallation();

// Writes folder/stem.idx and .mbx with count messages of textSize bytes each;
// with trashEvery > 0 every trashEvery-th text is left out of the index as trash.
// A text is one line of "x", or lines of line when it is given.
void WriteSeedPair(const std::string& folder, const std::string& stem, int count, int textSize, int trashEvery = 0,
                   const std::string& line = {});

// The message count in an index file's header; -1 when it cannot be read.
std::int32_t IndexCount(const std::string& idx);

// Seconds for count appends of lines to mailbox n, each selecting it first as the mail check does.
double TimeAppends(TNMailBox& box, std::int32_t n, int count, const std::vector<std::string>& lines);
