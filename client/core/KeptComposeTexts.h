#pragma once
// The texts of compose windows the program's end kept: each written to a
// file of its own in the program folder, and listed there, so the next start
// tells the user where they are.

#include <string>
#include <vector>

namespace KeptComposeTexts {

// Writes lines to a new file in folder and lists it; its path. Raises
// EInOutError when it cannot be written (nothing is listed then).
std::string Keep(const std::string& folder, const std::vector<std::string>& lines);
// The files listed in folder since the list was last forgotten, in order.
std::vector<std::string> Listed(const std::string& folder);
// Drops the list once the user was told; the files stay.
void ForgetList(const std::string& folder);
// The start-up box's text naming paths.
std::string Notice(const std::vector<std::string>& paths);

} // namespace KeptComposeTexts
