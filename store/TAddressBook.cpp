#include "store/TAddressBook.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "platform/ControlCharacters.h"
#include "platform/PosixFile.h"
#include "store/StoreLimits.h"

#include <cerrno>

namespace {
// Names and addresses may come from received mail; a CR or LF in them would
// become a header line of its own when an entry is sent to. The file keeps its
// format: only the text stored in it changes.
TAddressBookEntry Cleaned(const TAddressBookEntry& e)
{
    TAddressBookEntry out;
    out.LastName = WithoutControlCharacters(e.LastName);
    out.FirstName = WithoutControlCharacters(e.FirstName);
    out.HomeEMail = WithoutControlCharacters(e.HomeEMail);
    out.WorkEMail = WithoutControlCharacters(e.WorkEMail);
    out.NickName = WithoutControlCharacters(e.NickName);
    out.Organization = WithoutControlCharacters(e.Organization);
    return out.AsStored();
}
} // namespace

TAddressBook::TAddressBook(QObject* parent) : QObject(parent) {}

TAddressBook::~TAddressBook()
{
    if (!Modified)
        return;
    try {
        SaveAddressBook();
    } catch (const EAppError&) {
        // The file keeps its last contents.
    }
}

void TAddressBook::SetDirectory(const std::string& folder)
{
    if (folder.empty())
        return;
    // A book whose file could not be read was never to be saved over it.
    if (Modified && !directory_.empty() && readFailure_.empty())
        SaveAddressBook();
    entries_.clear();
    directory_ = folder.back() == '/' ? folder : folder + "/";
    Modified = false;
    readFailure_.clear();
    Load();
}

void TAddressBook::Load()
{
    const std::string path = directory_ + "address.bk";
    std::string bytes;
    try {
        bytes = ReadWholeFile(path);
    } catch (const EInOutError& e) {
        if (e.ErrorCode == ENOENT) {
            // Written, empty, at the next save.
            Modified = true;
            return;
        }
        readFailure_ = e.what();
        throw;
    }
    const std::size_t records = bytes.size() / TAddressBookEntry::kSize;
    const std::size_t kept = std::min(records, std::size_t(kMaxAddressBookEntries));
    std::string problem;
    for (std::size_t i = 0; i < kept; ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + i * TAddressBookEntry::kSize;
        if (problem.empty())
            if (const std::string p = TAddressBookEntry::LengthProblem(b); !p.empty())
                problem = "entry " + std::to_string(i + 1) + ": " + p;
        entries_.push_back(std::make_unique<TAddressBookEntry>(TAddressBookEntry::Decode(b)));
    }
    if (!problem.empty()) {
        // Not a book of ours: it is read as well as it can be and left alone.
        readFailure_ = "The address book " + path + " is damaged (" + problem + "), so it is not written over";
        throw EInOutError(EIO, path, readFailure_);
    }
    // A short last record is what an interrupted write left: the next save drops it.
    if (bytes.size() % TAddressBookEntry::kSize != 0)
        Modified = true;
    if (records > kept) {
        readFailure_ = "The address book " + path + " holds " + std::to_string(records) + " entries; only the first " +
                       std::to_string(kept) + " can be kept, so it is not written over";
        throw ERangeError(readFailure_);
    }
    if (OnChange)
        OnChange(this);
}

void TAddressBook::SaveAddressBook()
{
    if (directory_.empty())
        return;
    if (!readFailure_.empty())
        throw EInOutError(EIO, directory_ + "address.bk",
                          "The address book " + directory_ +
                              "address.bk could not be read, so it is not written over (" + readFailure_ + ")");
    std::string bytes;
    bytes.reserve(entries_.size() * TAddressBookEntry::kSize);
    for (const auto& e : entries_) {
        const auto b = e->Encode();
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    ReplaceFileAtomically(directory_ + "address.bk", bytes, 0600);
    Modified = false;
}

void TAddressBook::KeepChanges()
{
    if (Modified && !directory_.empty())
        SaveAddressBook();
}

void TAddressBook::GetEntry(std::int32_t Index, TAddressBookEntry& Entry) const
{
    if (Index < 1 || Index > NumEntries())
        throw ERangeError("Address Book Get Entry:Index out of range");
    Entry = *entries_[std::size_t(Index - 1)];
}

void TAddressBook::AddEntry(const TAddressBookEntry& Entry)
{
    if (NumEntries() >= kMaxAddressBookEntries)
        throw ERangeError("Address Book Add: Address Book Full - Index out of range");
    // Cut now, as the file will: lookups give the same answers after a restart.
    entries_.push_back(std::make_unique<TAddressBookEntry>(Cleaned(Entry)));
    Modified = true;
    if (OnChange)
        OnChange(this);
}

void TAddressBook::DeleteEntry(std::int32_t Index)
{
    if (Index > NumEntries() || Index < 1)
        throw ERangeError("Address Book Delete:Index out of range");
    entries_.erase(entries_.begin() + (Index - 1));
    Modified = true;
}

void TAddressBook::ModifyEntry(std::int32_t Index, const TAddressBookEntry& Entry)
{
    if (Index > NumEntries() || Index < 1)
        throw ERangeError("Address Book Modify: Index out of range");
    *entries_[std::size_t(Index - 1)] = Cleaned(Entry);
    Modified = true;
}

std::int32_t TAddressBook::FindEntry(const std::string& rawA, const std::string& rawB, const std::string& rawC) const
{
    // Compared as AddEntry stores them, so a sender with a CR in its name finds the entry it made.
    const std::string A = WithoutControlCharacters(rawA), B = WithoutControlCharacters(rawB),
                      C = WithoutControlCharacters(rawC);
    if (A.empty())
        return 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const TAddressBookEntry& e = *entries_[i];
        bool match;
        if (B.empty())
            match = SameText(e.NickName, A);
        else if (C.empty())
            match = SameText(e.FirstName, A) && SameText(e.LastName, B);
        else
            match = SameText(e.FirstName, A) && SameText(e.LastName, B) &&
                    (SameText(e.HomeEMail, C) || SameText(e.WorkEMail, C));
        if (match)
            return std::int32_t(i + 1);
    }
    return 0;
}
