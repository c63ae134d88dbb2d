#include "encipher/FolderBatch.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "core/Errors.h"
#include "platform/File.h"
#include "platform/Folder.h"

namespace quenzel::encipher {

namespace {

void Collect(const platform::Folder& folder, const UnreadableFolder& onUnreadable,
             std::vector<std::string>& list) {
    std::vector<platform::FolderEntry> entries;
    if (!folder.List(entries) && onUnreadable) {
        onUnreadable("Cannot read folder " + folder.Path() + ": " + std::strerror(errno));
    }
    for (const auto& entry : entries) {
        if (entry.name.front() == '.') {
            continue;
        }
        if (entry.kind == platform::EntryKind::Folder) {
            if (auto child = folder.OpenChild(entry.name)) {
                Collect(*child, onUnreadable, list);
            } else if (onUnreadable && errno != ELOOP && errno != ENOTDIR) {
                // A folder turned into something else meanwhile is passed over quietly.
                onUnreadable("Cannot read folder " + platform::JoinPath(folder.Path(), entry.name) +
                             ": " + std::strerror(errno));
            }
        } else if (entry.kind == platform::EntryKind::File) {
            list.push_back(platform::JoinPath(folder.Path(), entry.name));
        }
    }
}

std::optional<platform::Folder> OpenTopFolder(const std::string& folder,
                                              const UnreadableFolder& onUnreadable) {
    try {
        return platform::Folder::Open(folder);
    } catch (const core::EFileError& e) {
        if (onUnreadable) {
            onUnreadable(e.what());
        }
        return std::nullopt;
    }
}

}  // namespace

std::vector<std::string> CollectFiles(const platform::Folder& folder,
                                      const UnreadableFolder& onUnreadable) {
    std::vector<std::string> list;
    Collect(folder, onUnreadable, list);
    return list;
}

std::vector<std::string> CollectFiles(const std::string& folder,
                                      const UnreadableFolder& onUnreadable) {
    const auto root = OpenTopFolder(folder, onUnreadable);
    return root ? CollectFiles(*root, onUnreadable) : std::vector<std::string>{};
}

bool IsFileLocked(const std::string& path, const platform::OpenFiles* others,
                  const platform::Folder* beneath) {
    try {
        platform::File probe =
            platform::File::OpenExclusive(path, platform::Access::ReadWrite, beneath);
        return others && others->HoldsOpen(probe.Identity());
    } catch (const core::EFileError&) {
        return true;
    }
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
    const UnreadableFolder report = [&](const std::string& message) { feedback.LogLine(message); };
    const auto root = OpenTopFolder(folder, report);
    const auto list = root ? CollectFiles(*root, report) : std::vector<std::string>{};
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
        platform::ClearReadOnly(path, &*root);
        if (IsFileLocked(path, &others, &*root)) {
            feedback.LogLine("File is locked: " + path);
            ++summary.locked;
        } else {
            feedback.LogLine("Starting " + word + " of: " + path);
            const auto outcome =
                TransformFileDetailed(path, false, direction, checkOnly, feedback, &*root);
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
