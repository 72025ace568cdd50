#pragma once
// Where a job's new pair goes and how it gets there: the names derived from
// the chosen file, the refusals checked before a job starts, and the renames
// that put the finished scratch pair in place without losing a file.

#include "converter/JobKind.h"

#include <string>

class PairPlacement {
public:
    // The stem of the scratch pair, in the folder of the chosen file.
    static constexpr const char* ScratchStem = "rendxmbx";

    PairPlacement(JobKind kind, const std::string& inputPath);

    // Raises ConverterError(Refused) when the job would overwrite or lose a file.
    void CheckRefusals() const;
    // Puts the finished scratch pair in place. On failure every file that was
    // there before is back under its name, and the error is raised; the
    // scratch pair is left for the caller to remove. keptMbx (repair only):
    // the message file stands as it was, and only the new index goes in; the
    // empty scratch message file is removed.
    void PutInPlace(bool keptMbx = false) const;

    const std::string& Folder() const { return folder_; }     // ends in "/"
    const std::string& FileName() const { return fileName_; } // the chosen file, without folder
    const std::string& Input() const { return input_; }
    const std::string& TargetMbx() const { return targetMbx_; }
    const std::string& TargetIdx() const { return targetIdx_; }
    // Repair: the copy of the old index; conversions: the new name of the input.
    const std::string& Backup() const { return backup_; }
    std::string ScratchMbx() const { return folder_ + ScratchStem + ".mbx"; }
    std::string ScratchIdx() const { return folder_ + ScratchStem + ".idx"; }

private:
    void PutRepairInPlace(bool keptMbx) const;
    void PutConversionInPlace() const;

    JobKind kind_;
    std::string input_, folder_, fileName_, stem_;
    std::string targetMbx_, targetIdx_, backup_;
};
