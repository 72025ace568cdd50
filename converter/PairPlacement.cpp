#include "converter/PairPlacement.h"

#include "converter/ConverterError.h"
#include "converter/ConverterFile.h"
#include "converter/MailboxIndexLayout.h"
#include "converter/TextNoCase.h"

#include <cerrno>

namespace {

// Whether the index at path describes at least one message. An index that
// cannot be read, or holds more than its header, counts as holding some.
bool IndexHoldsMessages(const std::string& path)
{
    namespace L = MailboxIndexLayout;
    const std::int64_t size = ConverterFile::SizeOf(path);
    if (size < 0)
        return false;
    if (size != std::int64_t(L::RecordSize))
        return size != 0;
    try {
        ConverterFile file = ConverterFile::OpenForReading(path);
        char count[2] = {};
        if (file.ReadAt(count, 2, L::Count) != 2)
            return true;
        return count[0] != 0 || count[1] != 0;
    } catch (const ConverterError&) {
        return true;
    }
}

// Runs a step that undoes a failed placement; the first error is the one to report.
template <typename F>
void Undo(F step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

} // namespace

PairPlacement::PairPlacement(JobKind kind, const std::string& inputPath) : kind_(kind), input_(inputPath)
{
    const auto slash = inputPath.rfind('/');
    folder_ = slash == std::string::npos ? std::string("./") : inputPath.substr(0, slash + 1);
    fileName_ = slash == std::string::npos ? inputPath : inputPath.substr(slash + 1);
    // A Netscape folder has no extension: a dot in its name is part of the name.
    const auto dot = fileName_.rfind('.');
    stem_ = kind == JobKind::ConvertNetscape || dot == std::string::npos || dot == 0 ? fileName_
                                                                                     : fileName_.substr(0, dot);
    targetIdx_ = folder_ + stem_ + ".idx";
    if (kind == JobKind::RepairIndex) {
        targetMbx_ = input_;
        backup_ = targetIdx_ + ".bak";
    } else {
        targetMbx_ = folder_ + stem_ + ".mbx";
        backup_ = folder_ + stem_ + ".bak";
    }
}

void PairPlacement::CheckRefusals() const
{
    const std::string scratch = ScratchStem;
    if (SameTextNoCase(stem_, scratch) || SameTextNoCase(fileName_, scratch + ".mbx") ||
        SameTextNoCase(fileName_, scratch + ".idx"))
        throw ConverterError(ConverterError::Refused, "The file " + fileName_ +
                                                          " has the name of the utility's temporary mailbox \"" +
                                                          scratch + "\". Rename it and try again.");
    if (targetMbx_ == targetIdx_)
        throw ConverterError(ConverterError::Refused,
                             "The file " + fileName_ + " is a mailbox index; choose the mailbox's message file.");
    // A repair replaces the backup of an earlier repair; a conversion never.
    if (kind_ != JobKind::RepairIndex && ConverterFile::Exists(backup_))
        throw ConverterError(ConverterError::Refused,
                             "The backup file " + backup_ + " exists already. Move it away and try again.");
    if (kind_ == JobKind::RepairIndex)
        return;
    const bool mbxIsInput = targetMbx_ == input_;
    const bool mbxHoldsData = !mbxIsInput && ConverterFile::SizeOf(targetMbx_) > 0;
    const bool idxExists = ConverterFile::Exists(targetIdx_);
    if (IndexHoldsMessages(targetIdx_) || (mbxHoldsData && !idxExists))
        throw ConverterError(ConverterError::Refused,
                             "The mailbox " + stem_ + " exists already and holds messages; it is not overwritten.");
}

void PairPlacement::PutInPlace(bool keptMbx) const
{
    if (kind_ == JobKind::RepairIndex)
        PutRepairInPlace(keptMbx);
    else
        PutConversionInPlace();
    ConverterFile::SyncFolder(folder_);
}

// The old index becomes the backup (a second name for the same file, made
// under a scratch name and put over an older backup once the new pair is in
// place); the new index goes in before the new message file, so that at no
// moment the message file stands without an index.
void PairPlacement::PutRepairInPlace(bool keptMbx) const
{
    const bool hadIndex = ConverterFile::Exists(targetIdx_);
    const std::string oldIndex = folder_ + ScratchStem + ".bak";
    if (hadIndex) {
        ConverterFile::Remove(oldIndex);
        ConverterFile::KeepCopy(targetIdx_, oldIndex);
    }
    try {
        ConverterFile::Rename(ScratchIdx(), targetIdx_);
    } catch (...) {
        if (hadIndex)
            ConverterFile::Remove(oldIndex);
        throw;
    }
    try {
        // A kept message file is complete with the new index already; the
        // empty scratch file left when it cannot go is truncated by the next job.
        if (keptMbx)
            ConverterFile::Remove(ScratchMbx());
        else
            ConverterFile::Rename(ScratchMbx(), targetMbx_);
    } catch (...) {
        // Put the old index back; the old message file was never touched.
        Undo([&] {
            if (hadIndex)
                ConverterFile::Rename(oldIndex, targetIdx_);
            else
                ConverterFile::Remove(targetIdx_);
        });
        throw;
    }
    if (hadIndex)
        ConverterFile::Rename(oldIndex, backup_);
}

// The input becomes the backup only now that the new pair is complete, and
// never over an existing file.
void PairPlacement::PutConversionInPlace() const
{
    ConverterFile::RenameNoReplace(input_, backup_);
    try {
        ConverterFile::Rename(ScratchIdx(), targetIdx_);
    } catch (...) {
        Undo([&] { ConverterFile::RenameNoReplace(backup_, input_); });
        throw;
    }
    try {
        ConverterFile::Rename(ScratchMbx(), targetMbx_);
    } catch (...) {
        Undo([&] {
            ConverterFile::Remove(targetIdx_);
            ConverterFile::RenameNoReplace(backup_, input_);
        });
        throw;
    }
}
