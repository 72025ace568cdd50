#pragma once
// Saving and restoring a window's state and bounds in settings section "Positions".

#include <string>

class QWidget;

// A minimised form keeps the place stored before, shown normally: an icon is
// never the place the next window opens at.
void SaveFormPosition(QWidget* form, const std::string& key);
// Leaves the form as it is when nothing is stored; raises EConvertError, with
// the form unchanged, when the stored value is not a position.
void RestoreFormPosition(QWidget* form, const std::string& key);
