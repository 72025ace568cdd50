#pragma once
// Stored files that the program does without when they cannot be read (the
// spelling setup, the signature): a name that holds no regular file is told
// in a box once a run, and the file is then done without.

#include <string>
#include <vector>

class ENotRegularFile;
struct TSettingsVariables;

// Shows e's box, the first time only for its path.
void TellNotRegularOnce(const ENotRegularFile& e);
// LoadSignature from the program folder; a refused file is told once and gives no signature.
std::vector<std::string> SignatureOrNone(TSettingsVariables& s);
