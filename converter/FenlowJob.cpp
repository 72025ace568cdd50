/*
 * Drives one job: PairPlacement checks where the pair goes, a repair reads marks from the old
 * index, MailboxPairWriter builds the scratch pair that MailboxFileReader fills, and the pair is
 * finished and put in place. Status and action texts and a step callback go out between stages; a
 * ConverterError is reported through them and raised again.
 */
#include "converter/FenlowJob.h"

#include "converter/ConverterError.h"
#include "converter/MailboxFileReader.h"
#include "converter/MailboxPairWriter.h"
#include "converter/OldIndexMarks.h"
#include "converter/PairPlacement.h"

void FenlowJob::Status(const std::string& text)
{
    if (OnStatus)
        OnStatus(text);
}

void FenlowJob::Doing(const std::string& text)
{
    if (OnDoing)
        OnDoing(text);
}

void FenlowJob::Step()
{
    if (OnStep)
        OnStep();
}

void FenlowJob::Run(JobKind kind, const std::string& path)
{
    const bool repair = kind == JobKind::RepairIndex;
    // Reset first, so that a failed run reports no messages and no size.
    messageCount_ = 0;
    mailboxSize_ = 0;
    try {
        const PairPlacement place(kind, path);
        place.CheckRefusals();
        Status("Reindexing " + place.FileName());
        Step();
        Doing(repair ? "Creating temp mailbox" : "mailbox");
        Step();

        OldIndexMarks marks;
        if (repair) {
            // An index that cannot be read is what a repair is for: go on without its marks.
            try {
                marks.Load(place.TargetIdx());
            } catch (const ConverterError&) {
                // Replaced by a fresh set, so nothing from the failed Load is used.
                marks = OldIndexMarks();
            }
        }
        MailboxPairWriter writer(place.Folder(), PairPlacement::ScratchStem);
        writer.OnDoing = OnDoing;
        try {
            writer.CreateTempMailbox();
            // Mostly only the index is damaged: the message file then stays as it is.
            if (repair)
                writer.CompareWith(path);
            MailboxFileReader reader(writer);
            reader.OnDoing = OnDoing;
            reader.OnIndexed = OnIndexed;
            switch (kind) {
            case JobKind::RepairIndex:
                reader.ReadMailboxFile(path, marks);
                break;
            case JobKind::ConvertEudora:
                reader.ReadEudoraMailbox(path);
                break;
            case JobKind::ConvertNetscape:
                reader.ReadNetscapeMailbox(path);
                break;
            case JobKind::ConvertPegasus:
                reader.ReadPegasusMailbox(path);
                break;
            }
            Doing("Renaming mailbox");
            Step();
            writer.Finish();
            place.PutInPlace(writer.KeptExisting());
        } catch (...) {
            // Any failure, ConverterError or not, discards the scratch pair before it passes on.
            writer.Discard();
            throw;
        }
        // The counts are taken only once the pair is in place.
        messageCount_ = writer.MessageCount();
        mailboxSize_ = writer.MailboxSize();
    } catch (const ConverterError& error) {
        // Only file-access failures show as an I/O error; refusals and limits leave the status at
        // Ready.
        Status(error.What == ConverterError::FileAccess ? "An IO error has occurred" : "Ready");
        Doing("Process aborted");
        Step();
        throw;
    }
    Status("Ready");
    Doing(repair ? "Finished repairing mailbox" : "Finished converting mailbox");
    Step();
}
