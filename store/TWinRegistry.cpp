/*
 * Keeps settings in a RegistryTree held by a RegistryFile, each value under
 * HKEY_CURRENT_USER\key\section. Reads take a tree snapshot from View and look the value up.
 * Writes are packed as Change closures and handed to Apply, which either updates the file at once
 * or, between BeginUpdate and EndUpdate, runs them on a private copy of the tree and queues them.
 * Commit replays that queue in one file update, together with the basis snapshot and the changed
 * copy. All these methods share the batch state: batchDepth_, batchBasis_, batchTree_ and batch_.
 */
#include "store/TWinRegistry.h"

#include "platform/AppError.h"
#include "platform/AsciiCase.h"
#include "platform/RegistryFile.h"

#include <unordered_map>

namespace {

const char kRoot[] = "HKEY_CURRENT_USER";

// Used when a stored value has another kind than the read expects; [[noreturn]] lets the callers
// go on without a return after it.
[[noreturn]] void WrongKind(const std::string& ident) { throw ERegistryError("Invalid data type for '" + ident + "'"); }

// With no '=' in the line, find returns npos and substr keeps the whole line, so "Font=Arial" and
// "Font" both give "Font".
std::string NameOfLine(const std::string& line) { return line.substr(0, line.find('=')); }

} // namespace

TWinRegistry::TWinRegistry(const std::string& key, RegistryFile* file)
    : file_(file ? *file : RegistryFile::Default()), path_(std::string(kRoot) + "\\" + key)
{
    // The key path is checked before the file is touched. A missing key is then created in a
    // separate update, outside any batch, since batchDepth_ starts at 0.
    if (!RegistryTree::IsValidKeyPath(path_))
        throw ERegistryError("Invalid settings key '" + key + "'");
    if (!file_.Read()->FindKey(path_))
        file_.Update([this](RegistryTree& t) { t.CreateKey(path_); });
}

TWinRegistry::~TWinRegistry()
{
    // Only a batch still open with queued changes is written. Commit can throw and a destructor
    // must not, so any error is swallowed.
    if (batchDepth_ > 0 && !batch_.empty()) {
        try {
            Commit();
        } catch (...) {
        }
    }
}

std::string TWinRegistry::SectionPath(const std::string& section) const
{
    // An empty section stands for the settings key itself; for example, key "App" with section
    // "Fonts" gives "HKEY_CURRENT_USER\App\Fonts".
    return section.empty() ? path_ : path_ + "\\" + section;
}

std::shared_ptr<const RegistryTree> TWinRegistry::View()
{
    // Inside a batch, reads never go to the file. They see the copy holding the batch's writes
    // once one exists, otherwise the snapshot taken at BeginUpdate.
    if (batchDepth_ > 0)
        return batchTree_ ? batchTree_ : batchBasis_;
    return file_.Read();
}

const RegistryValue* TWinRegistry::Find(const RegistryTree& tree, const std::string& section,
                                        const std::string& ident) const
{
    const RegistryKey* key = tree.FindKey(SectionPath(section));
    return key ? key->FindValue(ident) : nullptr;
}

void TWinRegistry::Apply(Change change)
{
    if (batchDepth_ > 0) {
        // The snapshot is copied only at the batch's first write, so a batch that only reads never
        // copies the tree.
        if (!batchTree_)
            batchTree_ = std::make_shared<RegistryTree>(*batchBasis_);
        // The change runs on the copy at once so later reads in the batch see it. It is also kept,
        // to be replayed on the file's tree at Commit.
        change(*batchTree_);
        batch_.push_back(std::move(change));
        return;
    }
    file_.Update(change);
}

void TWinRegistry::BeginUpdate()
{
    // Only the outermost BeginUpdate takes a snapshot. Nested calls just raise the depth: two
    // BeginUpdate calls need two EndUpdate calls before anything is written.
    if (batchDepth_++ == 0) {
        batchBasis_ = file_.Read(); // shared until the batch writes
        batchTree_.reset();
        batch_.clear();
    }
}

void TWinRegistry::EndUpdate()
{
    // An EndUpdate with no batch open does nothing. Only the call that brings the depth to 0 ends
    // the batch.
    if (batchDepth_ == 0 || --batchDepth_ > 0)
        return;
    // A batch without writes drops its snapshots and leaves the file alone.
    if (batch_.empty()) {
        batchBasis_.reset();
        batchTree_.reset();
        return;
    }
    Commit();
}

void TWinRegistry::Commit()
{
    // Replayed on the tree as it is on disk now, so another process's writes
    // stay; while nobody wrote since the batch began, its tree is that result.
    auto changes = std::move(batch_);
    // A moved-from vector is valid but unspecified; clear makes sure it is empty.
    batch_.clear();
    batchDepth_ = 0;
    const auto basis = std::move(batchBasis_);
    auto changed = std::move(batchTree_);
    file_.Update(
        [&](RegistryTree& t) {
            for (auto& c : changes)
                c(t);
        },
        basis, std::move(changed));
}

std::string TWinRegistry::ReadString(const std::string& section, const std::string& ident, const std::string& def)
{
    const auto tree = View();
    const RegistryValue* v = Find(*tree, section, ident);
    if (!v)
        return def;
    // Only a missing value yields def; a value of another kind raises instead.
    if (v->Kind != RegistryKind::String)
        WrongKind(ident);
    return v->Text;
}

std::int32_t TWinRegistry::ReadInteger(const std::string& section, const std::string& ident, std::int32_t def)
{
    const auto tree = View();
    const RegistryValue* v = Find(*tree, section, ident);
    if (!v)
        return def;
    if (v->Kind != RegistryKind::DWord)
        WrongKind(ident);
    return v->Number;
}

bool TWinRegistry::ReadBool(const std::string& section, const std::string& ident, bool def)
{
    // Booleans are stored as DWords. Any nonzero number reads as true, and def is passed on as 1
    // or 0.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TWinRegistry::WriteString(const std::string& section, const std::string& ident, const std::string& value)
{
    const std::string path = SectionPath(section);
    // The closure captures path, ident and value by copy, because in a batch it runs again at
    // Commit, after the arguments are gone.
    Apply([path, ident, value](RegistryTree& t) {
        RegistryValue v;
        v.Name = ident;
        v.Kind = RegistryKind::String;
        v.Text = value;
        // CreateKey supplies the section key, so writing into a section that does not exist yet
        // needs no separate step.
        t.CreateKey(path).SetValue(std::move(v));
    });
}

void TWinRegistry::WriteInteger(const std::string& section, const std::string& ident, std::int32_t value)
{
    const std::string path = SectionPath(section);
    Apply([path, ident, value](RegistryTree& t) {
        RegistryValue v;
        v.Name = ident;
        v.Kind = RegistryKind::DWord;
        v.Number = value;
        t.CreateKey(path).SetValue(std::move(v));
    });
}

void TWinRegistry::WriteBool(const std::string& section, const std::string& ident, bool value)
{
    WriteInteger(section, ident, value ? 1 : 0);
}

void TWinRegistry::ReadSection(const std::string& section, std::vector<std::string>& strings)
{
    const auto tree = View();
    const RegistryKey* key = tree->FindKey(SectionPath(section));
    if (!key)
        return;
    // The list is cleared only once the section is known to exist.
    strings.clear();
    for (const auto& v : key->Values())
        strings.push_back(v.Name);
}

const std::string& TWinRegistry::FileName() const { return file_.Path(); }

int TWinRegistry::LineOf(const std::string& section, const std::string& ident)
{
    const auto tree = View();
    const RegistryValue* v = Find(*tree, section, ident);
    return v ? v->Line : 0;
}

void TWinRegistry::ReadSectionValues(const std::string& section, std::vector<std::string>& strings,
                                     std::vector<std::string>* wrongKind)
{
    const auto tree = View();
    const RegistryKey* key = tree->FindKey(SectionPath(section));
    if (!key)
        return;
    // The merge below is case-insensitive in ASCII. The appended lines are never looked up again,
    // since they are not entered in lineOf.
    std::vector<std::string> result = strings; // one batch: strings changes only on success
    // The first line of each name, as a search from the top finds it; the
    // names of a section's values differ, so each is looked up once.
    std::unordered_map<std::string, std::size_t> lineOf;
    // try_emplace keeps the first index for each name. With lines "a=1" and "A=2", only index 0 is
    // ever replaced.
    for (std::size_t i = 0; i < result.size(); ++i)
        lineOf.try_emplace(AsciiLowerCase(NameOfLine(result[i])), i);
    // One flag per line of result. It grows together with result, so the indexes stay matched.
    std::vector<bool> removed(result.size(), false);
    for (const auto& v : key->Values()) {
        std::string text = v.Text;
        if (v.Kind != RegistryKind::String) {
            if (!wrongKind)
                WrongKind(v.Name);
            wrongKind->push_back(v.Name);
            // With wrongKind given, a DWord 42 is taken as the text "42".
            text = std::to_string(v.Number);
        }
        const auto it = lineOf.find(AsciiLowerCase(v.Name));
        // An empty string value drops the matching line instead of writing "name=".
        if (text.empty()) {
            if (it != lineOf.end())
                removed[it->second] = true;
        } else if (it != lineOf.end()) {
            // The matched line is replaced, spelled with the stored value's own name.
            result[it->second] = v.Name + "=" + text;
        } else {
            result.push_back(v.Name + "=" + text);
            removed.push_back(false);
        }
    }
    // Compacts result in place and keeps the order. For example, flags [no, yes, no] on ["a", "b",
    // "c"] leave ["a", "c"].
    std::size_t kept = 0;
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (removed[i])
            continue;
        if (kept != i)
            result[kept] = std::move(result[i]);
        ++kept;
    }
    result.resize(kept);
    strings = std::move(result);
}

void TWinRegistry::DeleteKey(const std::string& section, const std::string& ident)
{
    const std::string path = SectionPath(section);
    Apply([path, ident](RegistryTree& t) {
        // When the section is missing, the delete does nothing, at Commit's replay as well.
        if (RegistryKey* key = t.FindKey(path))
            key->RemoveValue(ident);
    });
}

void TWinRegistry::EraseSection(const std::string& section)
{
    const std::string path = SectionPath(section);
    // An empty section gives path_ itself, so the whole settings key is erased.
    Apply([path](RegistryTree& t) { t.EraseKey(path); });
}
