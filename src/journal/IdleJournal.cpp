/*
 * Finds the journal files left in the journal folder and sorts them by who may act on them. Both
 * searches walk the same sorted names and parse each file. One opens without a lock and only
 * reports; the other keeps the exclusive open file inside an IdleJournal while the visitor works
 * through Pending and calls Retire.
 */
#include "journal/IdleJournal.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "core/Errors.h"
#include "journal/Journal.h"
#include "journal/JournalFile.h"
#include "platform/Folder.h"

namespace quenzel::journal {

IdleJournal::IdleJournal(platform::File file, ParsedJournal parsed)
    : file_(std::move(file)), parsed_(std::move(parsed)) {}

// The pointers lead into parsed_.records, which Retire flags but never resizes, so they stay valid
// across Retire calls for as long as this object lives unmoved.
std::vector<const JournalRecord*> IdleJournal::Pending() const {
    std::vector<const JournalRecord*> pending;
    for (const auto& record : parsed_.records) {
        if (!record.retired) {
            pending.push_back(&record);
        }
    }
    return pending;
}

// An unknown or already retired id changes nothing, so a repeated call writes no second entry.
void IdleJournal::Retire(uint32_t id) {
    auto found = std::find_if(parsed_.records.begin(), parsed_.records.end(),
                              [&](const JournalRecord& r) { return r.file.id == id; });
    if (found == parsed_.records.end() || found->retired) {
        return;
    }
    found->retired = true;
    if (Pending().empty()) {
        file_.Truncate(0);
    } else {
        // Written over whatever torn tail followed the last entry that stands.
        std::string entry;
        AppendRetired(entry, parsed_.nonce, id);
        // With parsed_.length 300 and an entry of 20 bytes, the entry lands at 300, the length
        // becomes 320 and the file is cut there.
        file_.WriteAt(reinterpret_cast<const uint8_t*>(entry.data()), entry.size(),
                      static_cast<int64_t>(parsed_.length));
        parsed_.length += entry.size();
        // What followed was never read; it must not become readable after this.
        file_.Truncate(static_cast<int64_t>(parsed_.length));
    }
    // Covers both branches: the emptied file or the new entry is flushed before the call returns.
    file_.Sync();
}

namespace {

// The names of the journal files in folder, in order; empty when there is none.
std::vector<std::string> JournalNames(const std::string& folder) {
    std::vector<std::string> names;
    std::optional<platform::Folder> open;
    try {
        open.emplace(platform::Folder::Open(folder));
    } catch (const core::EFileError&) {
        return names;  // no journal was ever written here
    }
    std::vector<platform::FolderEntry> entries;
    if (!open->List(entries)) {
        return names;
    }
    for (const auto& entry : entries) {
        // Five characters means at least one before the suffix: "0.qjl" passes, a bare ".qjl" does
        // not.
        if (entry.kind == platform::EntryKind::File && entry.name.size() >= 5 &&
            entry.name.compare(entry.name.size() - 4, 4, ".qjl") == 0) {
            names.push_back(entry.name);
        }
    }
    // The order is by text, not by number: "10.qjl" comes before "2.qjl".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<OtherJournal> FindOtherJournals() {
    const std::string folder = JournalFolder();
    const auto own = OwnJournalIdentity();
    std::vector<OtherJournal> others;
    for (const auto& name : JournalNames(folder)) {
        const std::string path = folder + name;
        bool held = false;
        try {
            // Only a probe: the opened file is dropped at once, and just the error matters.
            platform::File::OpenExclusive(path, platform::Access::Read);
        } catch (const core::EFileError& e) {
            held = e.Code() == 0 || e.Code() == EWOULDBLOCK;  // locked by its program
        }
        ParsedJournal parsed;
        try {
            platform::File file = platform::File::OpenUnlocked(path);
            // Compared by file identity, not by path; own is empty while this process has no
            // journal open.
            if (own && file.Identity() == *own) {
                continue;
            }
            parsed = ReadJournal(file);
        } catch (const core::EFileError&) {
            continue;
        }
        OtherJournal other{path, parsed.foreign, {}};
        // Unretired records in a journal nobody holds are not listed here; ForEachIdleJournal
        // hands those out.
        if (held) {
            for (const auto& record : parsed.records) {
                if (!record.retired) {
                    other.pending.push_back(record.file);
                }
            }
        }
        if (other.otherVersion || !other.pending.empty()) {
            others.push_back(std::move(other));
        }
    }
    return others;
}

void ForEachIdleJournal(const std::function<void(IdleJournal&)>& visit) {
    const std::string folder = JournalFolder();
    for (const auto& name : JournalNames(folder)) {
        std::optional<platform::File> file;
        ParsedJournal parsed;
        try {
            file.emplace(platform::File::OpenExclusive(folder + name, platform::Access::ReadWrite));
            parsed = ReadJournal(*file);
        } catch (const core::EFileError&) {
            continue;  // held by a running program, or unreadable
        }
        if (parsed.foreign) {
            continue;  // only its own version may act on it
        }
        // The exclusive hold moves into journal, so it lasts through visit and ends with this pass
        // of the loop. An exception from visit is not caught and ends the walk.
        IdleJournal journal(std::move(*file), std::move(parsed));
        if (!journal.Pending().empty()) {
            visit(journal);
        }
    }
}

}  // namespace quenzel::journal
