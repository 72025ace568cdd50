#pragma once
// The signature appended to sent messages: "signatur.def" in the program folder.

#include <string>
#include <vector>

struct TSettingsVariables;

// When the signature is on: a line of one blank, then the file's lines. A
// file that cannot be read or holds no line switches the signature off in s
// and gives nothing; so does a signature that is off. A name that holds no
// regular file raises ENotRegularFile, the setting left as it is.
std::vector<std::string> LoadSignature(const std::string& programFolder, TSettingsVariables& s);
