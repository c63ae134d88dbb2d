#include "journal/IdleJournal.h"

#include <algorithm>
#include <optional>

#include "core/Errors.h"
#include "journal/Journal.h"
#include "platform/Folder.h"

namespace quenzel::journal {

IdleJournal::IdleJournal(platform::File file, ParsedJournal parsed)
    : file_(std::move(file)), parsed_(std::move(parsed)) {}

std::vector<const JournalRecord*> IdleJournal::Pending() const {
    std::vector<const JournalRecord*> pending;
    for (const auto& record : parsed_.records) {
        if (!record.retired) {
            pending.push_back(&record);
        }
    }
    return pending;
}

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
        file_.WriteAt(reinterpret_cast<const uint8_t*>(entry.data()), entry.size(),
                      static_cast<int64_t>(parsed_.length));
        parsed_.length += entry.size();
        // What followed was never read; it must not become readable after this.
        file_.Truncate(static_cast<int64_t>(parsed_.length));
    }
    file_.Sync();
}

ParsedJournal ReadJournal(platform::File& file) {
    std::string bytes(static_cast<size_t>(std::max<int64_t>(file.Size(), 0)), '\0');
    bytes.resize(file.ReadAt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0));
    return ParseJournal(bytes);
}

void ForEachIdleJournal(const std::function<void(IdleJournal&)>& visit) {
    const std::string folder = JournalFolder();
    std::optional<platform::Folder> open;
    try {
        open.emplace(platform::Folder::Open(folder));
    } catch (const core::EFileError&) {
        return;  // no journal was ever written here
    }
    std::vector<platform::FolderEntry> entries;
    if (!open->List(entries)) {
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& entry : entries) {
        if (entry.kind != platform::EntryKind::File || entry.name.size() < 5 ||
            entry.name.compare(entry.name.size() - 4, 4, ".qjl") != 0) {
            continue;
        }
        std::optional<platform::File> file;
        ParsedJournal parsed;
        try {
            file.emplace(
                platform::File::OpenExclusive(folder + entry.name, platform::Access::ReadWrite));
            parsed = ReadJournal(*file);
        } catch (const core::EFileError&) {
            continue;  // held by a running program, or unreadable
        }
        IdleJournal journal(std::move(*file), std::move(parsed));
        if (!journal.Pending().empty()) {
            visit(journal);
        }
    }
}

}  // namespace quenzel::journal
