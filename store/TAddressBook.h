#pragma once
// The address book: every entry in memory, read from "address.bk" in
// Directory when that is set and written back when it changes again or the
// book is destroyed, each time only when something changed.

#include "store/records/TAddressBookEntry.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAddressBook : public QObject {
    Q_OBJECT
public:
    explicit TAddressBook(QObject* parent = nullptr);
    // Saves when modified; errors cannot leave a destructor.
    ~TAddressBook() override;

    // Folder of "address.bk", ending in "/".
    const std::string& Directory() const { return directory_; }
    // Saves a modified book to the old folder, then reads the new one. Only a
    // missing file means an empty book; any other read failure raises and the
    // book is then never saved over that file.
    void SetDirectory(const std::string& folder);

    std::int32_t NumEntries() const { return std::int32_t(entries_.size()); }
    // Kept for the stored form; changes nothing.
    void SetNumEntries(std::int32_t value) { spare_ = value; }

    void GetEntry(std::int32_t Index, TAddressBookEntry& Entry) const;
    // AddEntry and ModifyEntry store the fields without control characters, cut to their capacities.
    void AddEntry(const TAddressBookEntry& Entry);
    void DeleteEntry(std::int32_t Index);
    void ModifyEntry(std::int32_t Index, const TAddressBookEntry& Entry);
    // Index of the first entry matching (first name, last name, address) or a
    // nickname alone, control characters left out; 0 when none does.
    std::int32_t FindEntry(const std::string& A, const std::string& B, const std::string& C) const;
    // Rewrites "address.bk" atomically; raises on failure.
    void SaveAddressBook();
    // Saves a modified book now: a program killed later loses none of its changes.
    void KeepChanges();

    // The entries differ from the file.
    bool Modified = false;
    // After a load that opened the file, and after AddEntry.
    std::function<void(QObject* Sender)> OnChange;

private:
    void Load();

    std::string directory_;
    std::int32_t spare_ = 0;
    std::vector<std::unique_ptr<TAddressBookEntry>> entries_;
    // Why the file may not be written over: it could not be read whole.
    std::string readFailure_;
};
