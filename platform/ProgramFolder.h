#pragma once
// Where the program keeps its data, and its private folder for temporary copies.

#include <string>

// $ZVK_PROGRAM_DIR, else ${XDG_DATA_HOME:-$HOME/.local/share}/zvkmail/; always ends in "/".
// The folder is created (private to the user) when it does not exist.
std::string ProgramFolder();

// ${XDG_RUNTIME_DIR:-/tmp}/zvkmail-<uid>/temp/, ending in "/". Created 0700 when
// missing; refused (EInOutError) when it or its parent is a link, is not a
// folder, or belongs to another user, so nobody else can plant files in it.
std::string PrivateTempFolder();
