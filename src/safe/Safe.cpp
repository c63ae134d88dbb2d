/*
 * Holds a safe's records between container and caller, and edits, searches, imports and exports
 * them. Load and Save take no lock themselves, so a caller holds one from Lock or LockToRead
 * around them. Load sets opened_, the snapshot later compared with the file; Save leaves it as it
 * was. Edits set unsaved_, and a completed Load or Save clears it.
 */
#include "safe/Safe.h"

#include "safe/CsvExport.h"
#include "safe/RecordOrder.h"
#include "safe/RecordSearch.h"
#include "safe/SafeContainer.h"
#include "safe/SlotBuffer.h"

namespace quenzel::safe {

Safe::Safe(std::string path, std::chrono::milliseconds lockWait)
    : path_(std::move(path)), lockWait_(lockWait) {}

platform::FileLock Safe::Lock(const std::function<bool()>& interrupted) const {
    return LockSafe(path_, lockWait_, interrupted);
}

std::optional<platform::FileLock> Safe::LockToRead(const std::function<bool()>& interrupted) const {
    return LockSafeToRead(path_, lockWait_, interrupted);
}

bool Safe::TagMatches(const key::Key& key) const {
    return SafeTagMatches(key, SafeContainerPath(path_));
}

void Safe::Load(const key::Key& key, core::Feedback& feedback) {
    // Read beside the records, which a failure leaves as they were.
    RecordStore records;
    const ContainerSnapshot snapshot =
        ReadContainer(key, SafeContainerPath(path_), records, feedback);
    records_ = std::move(records);
    opened_ = snapshot;
    unsaved_ = false;
}

void Safe::Save(const key::Key& key, core::Feedback& feedback) {
    WriteContainer(key, SafeContainerPath(path_), records_, feedback);
    unsaved_ = false;
}

bool Safe::ChangedSinceOpened() const {
    return SnapshotOf(SafeContainerPath(path_)) != opened_;
}

std::optional<std::size_t> Safe::Find(std::string_view title) const {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        // With twin titles the lowest slot wins. The number stays good through Change and Delete,
        // which keep slots in place, but not through Pack.
        if (HasTitle(records_[i], title)) {
            return i;
        }
    }
    return std::nullopt;
}

void Safe::Add(const RecordFields& fields, double created) {
    SlotBuffer slot;
    slot->InUse = 1;
    StoreFields(*slot, fields);
    // After StoreFields, which has just written the page's own time: the given one must win.
    WriteCreated(*slot, created);
    records_.Append(*slot);
    unsaved_ = true;
}

bool Safe::Show(std::string_view title, RecordFields& page) const {
    const auto found = Find(title);
    if (found) {
        ShowFields(records_[*found], page);
    }
    return found.has_value();
}

bool Safe::Change(std::string_view title, const RecordFields& fields) {
    const auto found = Find(title);
    if (!found) {
        return false;
    }
    // Through the stored layout, so what lies behind a shorter value stays.
    SlotBuffer slot;
    RestoreRecord(records_[*found], *slot);
    // InUse comes from the restored record. Unlike in Add, the page's creation time is kept.
    StoreFields(*slot, fields);
    records_.Replace(*found, *slot);
    unsaved_ = true;
    return true;
}

bool Safe::Delete(std::string_view title) {
    const auto found = Find(title);
    if (found) {
        records_.Free(*found);
        unsaved_ = true;
    }
    return found.has_value();
}

void Safe::Pack() {
    RecordStore packed;
    packed.Reserve(CountInUse());
    for (const HeldRecord record : records_) {
        if (InUse(record)) {
            // Copies the bytes, so records_ has to live until the loop ends. Slots in use 0 and 2
            // become 0 and 1.
            packed.Append(record);
        }
    }
    // Sizes differ only if a free slot was dropped; compared before the move replaces records_.
    unsaved_ = unsaved_ || packed.size() != records_.size();
    records_ = std::move(packed);
}

void Safe::Clear() {
    unsaved_ = unsaved_ || records_.size() > 0;
    records_.Clear();
}

std::size_t Safe::CountInUse() const {
    std::size_t count = 0;
    for (const HeldRecord record : records_) {
        count += InUse(record) ? 1 : 0;
    }
    return count;
}

std::vector<std::string> Safe::SortedTitles(
    const std::function<bool(const HeldRecord&)>& keep) const {
    // Qualified, since the member of the same name hides the free function.
    return safe::SortedTitles(records_, keep);
}

std::vector<std::string> Safe::Search(std::string_view utf8Text) const {
    return SearchTitles(records_, utf8Text);
}

ImportSummary Safe::Import(std::string_view csv, double now) {
    ImportSummary summary = ImportCsv(csv, records_, now);
    // An import that adds nothing keeps the flag from earlier edits.
    unsaved_ = unsaved_ || summary.imported > 0;
    return summary;
}

std::string Safe::Export() const {
    return ExportCsv(records_);
}

}  // namespace quenzel::safe
