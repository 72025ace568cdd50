#pragma once
// Scratch copies that an interrupted whole-file rewrite left behind ("address.bk.zvk-scratch-Ab3xYz"):
// they may hold a stored password or an old address book, so they go at start-up.

#include <string>

// Removes the stale scratch copies of the client's own files in the program
// folder (ending in "/") and its mailbox and attachment folders, and those of
// the settings file. Runs while this client holds its program folder's lock;
// the settings file's scratch copies are removed under that file's own lock.
void RemoveStaleScratchCopies(const std::string& programFolder);
