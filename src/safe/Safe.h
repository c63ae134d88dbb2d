#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Feedback.h"
#include "key/Key.h"
#include "platform/FileLock.h"
#include "safe/ContainerSnapshot.h"
#include "safe/CsvImport.h"
#include "safe/RecordFields.h"
#include "safe/RecordStore.h"
#include "safe/SafeLock.h"

namespace quenzel::safe {

// One safe: its records, the container they come from and go to, what that
// container was when they were read, and how long to wait for its lock. The
// window's page holds one while the safe is open, each command-line command one
// for its run; nothing else holds records. Move-only: records are never copied.
class Safe {
  public:
    explicit Safe(std::string path, std::chrono::milliseconds lockWait = kSafeLockWait);
    Safe(Safe&&) noexcept = default;
    Safe& operator=(Safe&&) noexcept = default;
    Safe(const Safe&) = delete;
    Safe& operator=(const Safe&) = delete;

    // As given; the container is the file its symbolic links lead to (see
    // SafeContainerPath), which loads and saves use.
    const std::string& Path() const { return path_; }
    // The lock every load-modify-save of the container runs under (see LockSafe);
    // interrupted, when given, is asked while waiting and ends the wait.
    platform::FileLock Lock(const std::function<bool()>& interrupted = {}) const;
    // The lock for reading only: none on read-only media (see LockSafeToRead).
    std::optional<platform::FileLock> LockToRead(
        const std::function<bool()>& interrupted = {}) const;
    // Whether the container's first 8 bytes are key's PasswordTag.
    bool TagMatches(const key::Key& key) const;

    // Replaces the records with the container's, and remembers what it was.
    // Whatever is refused or fails leaves the records as they were.
    void Load(const key::Key& key, core::Feedback& feedback);
    // Writes the records; the old file stays whole until the new one is complete.
    void Save(const key::Key& key, core::Feedback& feedback);
    // What the container was when the records were read; nullopt before that.
    const std::optional<ContainerSnapshot>& Opened() const { return opened_; }
    void SetOpened(std::optional<ContainerSnapshot> snapshot) { opened_ = snapshot; }
    // Whether another program changed the container since it was read here.
    bool ChangedSinceOpened() const;
    // Whether the records differ from what was last loaded or saved here.
    bool Unsaved() const { return unsaved_; }

    const RecordStore& Records() const { return records_; }
    // The first slot in use whose Title equals title byte for byte (letter case counts).
    std::optional<std::size_t> Find(std::string_view title) const;
    // Appends a slot in use holding the fields, created at the given time.
    void Add(const RecordFields& fields, double created);
    // Appends the slot as it stands, whatever its InUse and bytes (tests, tools).
    void AppendSlot(const SafeRecord& slot) {
        records_.Append(slot);
        unsaved_ = true;
    }
    // These act on the record Find(title) finds; false when there is none.
    bool Show(std::string_view title, RecordFields& page) const;
    bool Change(std::string_view title, const RecordFields& fields);
    // Zeroes all of the slot, which makes it free; it stays in place until packed.
    bool Delete(std::string_view title);
    // Drops the free slots; the records in use keep their order.
    void Pack();
    void Clear();
    std::size_t CountInUse() const;

    // The titles in use in the list's order (see SortedTitles); with keep, only
    // the records it keeps.
    std::vector<std::string> SortedTitles(
        const std::function<bool(const HeldRecord&)>& keep = {}) const;
    // See SearchTitles.
    std::vector<std::string> Search(std::string_view utf8Text) const;
    // See ImportCsv and ExportCsv.
    ImportSummary Import(std::string_view csv, double now);
    std::string Export() const;

  private:
    std::string path_;
    std::chrono::milliseconds lockWait_;
    std::optional<ContainerSnapshot> opened_;
    RecordStore records_;
    bool unsaved_ = false;
};

}  // namespace quenzel::safe
