#include "encipher/FolderBatch.h"

#include <cerrno>
#include <cstring>

#include "core/Errors.h"
#include "platform/File.h"
#include "platform/Folder.h"

namespace quenzel::encipher {

namespace {

void Collect(const std::string& folder, bool top, const UnreadableFolder& onUnreadable,
             std::vector<std::string>& list) {
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(folder, entries)) {
        if (!top && onUnreadable) {
            onUnreadable(folder, errno);
        }
    }
    for (const auto& entry : entries) {
        if (entry.name.front() == '.') {
            continue;
        }
        const std::string path = platform::JoinPath(folder, entry.name);
        if (entry.kind == platform::EntryKind::Folder) {
            Collect(path, false, onUnreadable, list);
        } else if (entry.kind == platform::EntryKind::File) {
            list.push_back(path);
        }
    }
}

}  // namespace

std::vector<std::string> CollectFiles(const std::string& folder,
                                      const UnreadableFolder& onUnreadable) {
    std::vector<std::string> list;
    Collect(folder, true, onUnreadable, list);
    return list;
}

bool IsFileLocked(const std::string& path, const platform::OpenFiles* others) {
    try {
        platform::File probe = platform::File::OpenExclusive(path, platform::Access::ReadWrite);
    } catch (const core::EFileError&) {
        return true;
    }
    return others && others->HoldsOpen(path);
}

void BatchSummary::Count(TransformOutcome outcome) {
    switch (outcome) {
        case TransformOutcome::Transformed:
            ++transformed;
            break;
        case TransformOutcome::CrcMismatch:
            ++crcMismatches;
            break;
        case TransformOutcome::Skipped:
            ++skipped;
            break;
        case TransformOutcome::CheckedEligible:
            ++checkedEligible;
            break;
        case TransformOutcome::CheckedNotEligible:
            ++checkedNotEligible;
            break;
    }
}

BatchSummary& BatchSummary::operator+=(const BatchSummary& other) {
    found += other.found;
    transformed += other.transformed;
    crcMismatches += other.crcMismatches;
    skipped += other.skipped;
    locked += other.locked;
    checkedEligible += other.checkedEligible;
    checkedNotEligible += other.checkedNotEligible;
    return *this;
}

BatchSummary ProcessFolder(const std::string& folderGiven, Direction direction, bool checkOnly,
                           core::Feedback& feedback) {
    std::string folder = folderGiven;
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    feedback.ClearLog();
    const std::string word = direction == Direction::Encipher ? "enciphering" : "deciphering";
    const auto list = CollectFiles(folder, [&](const std::string& unreadable, int error) {
        feedback.LogLine("Cannot read folder " + unreadable + ": " + std::strerror(error));
    });
    const int count = static_cast<int>(list.size());
    feedback.SetTotalProgress(count, 0);
    if (list.empty()) {
        feedback.LogLine("There are no files in " + folder);
    } else {
        feedback.LogLine("Found " + std::to_string(count) + " files in " + folder);
    }

    BatchSummary summary;
    summary.found = count;
    const auto others = platform::OpenFiles::OfOtherProcesses();
    for (int i = 1; i <= count; ++i) {
        const std::string& path = list[static_cast<size_t>(i - 1)];
        platform::ClearReadOnly(path);
        if (IsFileLocked(path, &others)) {
            feedback.LogLine("File is locked: " + path);
            ++summary.locked;
        } else {
            feedback.LogLine("Starting " + word + " of: " + path);
            const auto outcome = TransformFileDetailed(path, false, direction, checkOnly, feedback);
            summary.Count(outcome);
            if (outcome == TransformOutcome::Transformed ||
                outcome == TransformOutcome::CrcMismatch) {
                feedback.LogLine("Completed " + word + " of: " + path);
            }
        }
        feedback.SetCounterText(std::to_string(i) + "/" + std::to_string(count));
        feedback.SetTotalProgress(count, i);
        feedback.Pump();
    }
    feedback.LogLine(word + " completed");
    return summary;
}

}  // namespace quenzel::encipher
