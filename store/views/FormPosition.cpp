/*
 * Saves and restores window places under settings keys. Without a batch, every save writes at
 * once. Each live FormPositionBatch raises a global depth; meanwhile StorePlace keeps places in
 * gKept and StoredPlace looks there first. The outermost batch's Write, or its destructor, then
 * writes everything kept in one call. The state is global, so batches nest across the whole
 * program.
 */
#include "store/views/FormPosition.h"

#include "platform/AppError.h"
#include "platform/gui/WindowGeometry.h"
#include "store/SettingsUtilities.h"

#include <optional>
#include <utility>
#include <vector>

namespace {

// Count of live FormPositionBatch objects. Only at depth 1 does Write flush.
int gBatchDepth = 0;
// The places a batch keeps, in the order first saved.
std::vector<std::pair<std::string, TFormPosition>> gKept;

std::optional<TFormPosition> StoredPlace(const std::string& key)
{
    // A place kept in the current batch wins over the stored one, so a minimised save sees a place
    // saved earlier in the same batch.
    for (const auto& [k, p] : gKept)
        if (k == key)
            return p;
    return ReadFormPositionValue(key);
}

void StorePlace(const std::string& key, const TFormPosition& p)
{
    if (gBatchDepth == 0) {
        WriteFormPositionValues({{key, p}});
        return;
    }
    // Saving a key again overwrites its kept place but keeps its first position in the order.
    for (auto& [k, kept] : gKept)
        if (k == key) {
            kept = p;
            return;
        }
    gKept.emplace_back(key, p);
}

} // namespace

void SaveFormPosition(QWidget* form, const std::string& key)
{
    TFormPosition p;
    p.State = static_cast<int>(CurrentShowState(form));
    if (p.State == static_cast<int>(WindowShowState::Minimized)) {
        // The stored place stays; one stored as an icon opens normally again.
        std::optional<TFormPosition> stored;
        try {
            stored = StoredPlace(key);
        } catch (const EConvertError&) {
            return; // said when it was restored
        }
        // A stored place that is minimised, with bounds 10 and 20, is written back as Normal with
        // the same bounds. Any other stored place, or none, is left as it is.
        if (!stored || stored->State != static_cast<int>(WindowShowState::Minimized))
            return;
        p = *stored;
        p.State = static_cast<int>(WindowShowState::Normal);
        StorePlace(key, p);
        return;
    }
    const WindowBounds b = CurrentBounds(form);
    p.Top = b.Top;
    p.Left = b.Left;
    p.Height = b.Height;
    p.Width = b.Width;
    StorePlace(key, p);
}

void RestoreFormPosition(QWidget* form, const std::string& key)
{
    // This reads the settings directly and never consults gKept, so a restore during a batch does
    // not see places saved in it.
    const auto p = ReadFormPositionValue(key);
    if (!p)
        return;
    ApplyShowState(form, static_cast<WindowShowState>(p->State));
    if (p->State != 2)
        ApplyBounds(form, {p->Top, p->Left, p->Height, p->Width});
}

FormPositionBatch::FormPositionBatch() { ++gBatchDepth; }

FormPositionBatch::~FormPositionBatch()
{
    // Write can raise and a destructor must not, so the error is dropped; the depth still goes
    // down.
    try {
        Write();
    } catch (...) {
    }
    --gBatchDepth;
}

void FormPositionBatch::Write()
{
    // Inner batches write nothing. exchange empties gKept before the write, so if the write fails,
    // nothing remains kept.
    if (gBatchDepth == 1 && !gKept.empty())
        WriteFormPositionValues(std::exchange(gKept, {}));
}
