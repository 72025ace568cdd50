#pragma once
// Plain routines many windows share: address splitting, the font text, line
// searches, emptying a folder and the stored window-position value.

#include "platform/FontSpec.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// "Name <address>", "\"Name\" <address>", "address (Name)" or a bare address,
// or a list of them (a From of two authors): the first one. Its address is
// read from the first brackets outside quoted strings; a bare address ends
// at its first blank.
void SplitAddress(const std::string& s, std::string& address, std::string& name);
// One address whose name may hold brackets unquoted, as the stored To lines
// of sent and queued copies write it: the address from the last brackets.
void SplitOneAddress(const std::string& s, std::string& address, std::string& name);

// "Color|Height|Name|Pitch|PixelsPerInch|Size|" and four y/n for bold, italic, underline, strike-out.
void FontToString(const FontSpec& font, std::string& s);
// Applies the font text to font; empty s leaves it unchanged. Raises
// EConvertError at a bad number, keeping the fields applied before it.
void StringToFont(const std::string& s, FontSpec& font);

// True when a header line (a line before the first empty one) contains s, without regard to case.
bool HeaderContainsText(const std::vector<std::string>& lines, const std::string& s);
// Finds the first header line that starts with key (without regard to case):
// key becomes the rest of that line and the result is true; else key is emptied.
bool GetHeaderValue(const std::vector<std::string>& lines, std::string& key);
// True when any line contains s, without regard to case.
bool TextContains(const std::vector<std::string>& lines, const std::string& s);

// Deletes every plain file and link directly in dir (links themselves, never
// what they point to); sub-folders stay. Raises EInOutError when dir cannot be opened.
void DeleteAllFiles(const std::string& dir);

// A window's stored position: "2" for maximised, else "state top left height width".
struct TFormPosition {
    int State = 0; // 0 normal, 1 minimised, 2 maximised
    int Top = 0, Left = 0, Height = 0, Width = 0;
};
std::string FormatFormPosition(const TFormPosition& position);
// Nothing for "Default"; raises EConvertError when a number is not one.
std::optional<TFormPosition> ParseFormPosition(const std::string& value);

// Section "Positions" of the settings key of the running program.
std::optional<TFormPosition> ReadFormPositionValue(const std::string& key);
// One or several places in one rewrite, in order.
void WriteFormPositionValues(const std::vector<std::pair<std::string, TFormPosition>>& positions);
