#pragma once
// Saving and restoring a window's state and bounds in settings section "Positions".

#include <string>

class QWidget;

void SaveFormPosition(QWidget* form, const std::string& key);
// Leaves the form as it is when nothing is stored; raises EConvertError, with
// the form unchanged, when the stored value is not a position.
void RestoreFormPosition(QWidget* form, const std::string& key);
