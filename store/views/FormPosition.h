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

// While one is alive, the places saved are kept and then written in one
// rewrite of the settings: closing a thousand windows at the end of the
// program writes the file once, with the same result as one write each.
class FormPositionBatch {
public:
    FormPositionBatch();
    // Writes what is still kept; an error at this point is dropped.
    ~FormPositionBatch();
    FormPositionBatch(const FormPositionBatch&) = delete;
    FormPositionBatch& operator=(const FormPositionBatch&) = delete;
    // Writes what the outermost batch kept so far; registry errors reach the caller.
    void Write();
};
