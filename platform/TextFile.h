#pragma once
// Text files of lines: CR LF, a lone CR and a lone LF each end a line when
// reading; every line we write ends with CR LF, the last one too.

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitLines(std::string_view text);
std::string JoinLines(const std::vector<std::string>& lines);

// Raises EInOutError when the file cannot be read.
std::vector<std::string> ReadTextLines(const std::string& path);
// Replaces the file atomically; raises EInOutError on failure (the old file stays).
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

// The path of the file in folder whose name equals name without regard to
// ASCII case (the exact spelling wins); folder + name when there is none.
std::string FindFileNoCase(const std::string& folder, const std::string& name);
