#include "encipher/FolderBatch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "core/Errors.h"
#include "core/ScopeExit.h"
#include "encipher/JournalAhead.h"
#include "encipher/ListOrderRun.h"
#include "encipher/Recovery.h"
#include "platform/AppFolderGuard.h"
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
    const uint64_t mount = folder.MountId();
    for (const auto& entry : entries) {
        if (entry.name.front() == '.') {
            continue;
        }
        if (entry.kind == platform::EntryKind::Folder) {
            if (auto child = folder.OpenChild(entry.name)) {
                // Like rm --one-file-system: a disk mounted inside the tree is not part of it.
                if (child->MountId() != mount) {
                    if (onUnreadable) {
                        onUnreadable(MountPointSkippedLine(child->Path()));
                    }
                    continue;
                }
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

std::string MountPointSkippedLine(const std::string& folder) {
    return "Skipped " + folder + ": another file system is mounted there";
}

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

CollectedTree CollectBatch(std::string folder, core::Feedback& feedback) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const UnreadableFolder report = [&](const std::string& message) { feedback.LogLine(message); };
    CollectedTree tree;
    tree.root = OpenTopFolder(folder, report);
    if (tree.root) {
        tree.files = CollectFiles(*tree.root, report);
    }
    const auto count = static_cast<int64_t>(tree.files.size());
    feedback.SetTotalProgress(count, 0);
    if (tree.files.empty()) {
        feedback.LogLine("There are no files in " + folder);
    } else {
        feedback.LogLine("Found " + std::to_string(count) + " files in " + folder);
    }
    return tree;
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

std::string StoppedCountLine(int finished, int count) {
    return std::to_string(finished) + " of " + std::to_string(count) + " files finished, " +
           std::to_string(count - finished) + " left as they were";
}

BatchLoopEnd ForEachFreeOpenFile(
    const CollectedTree& tree, core::Feedback& feedback, const BatchOptions& options,
    const std::function<bool(size_t index, const std::string& path, core::Feedback& out)>& admit,
    const std::function<void(size_t index, const std::string& path, platform::File& file,
                             core::Feedback& out)>& work) {
    const int count = static_cast<int>(tree.files.size());
    const auto others = platform::OpenFiles::OfOtherProcesses();
    const auto ownFiles = platform::AppFolderFiles::Find();
    std::atomic<int> locked{0};
    int finished = 0;
    const bool stopAsked = RunInListOrder(
        tree.files.size(), options.workers, feedback,
        [&](size_t i, core::Feedback& out) {
            const std::string& path = tree.files[i];
            if (admit && !admit(i, path, out)) {
                return;
            }
            platform::ClearReadOnly(path, &*tree.root);
            std::optional<platform::File> file;
            try {
                file.emplace(
                    platform::File::OpenExclusive(path, platform::Access::ReadWrite, &*tree.root));
            } catch (const core::EFileError&) {
            }
            if (!file || others.HoldsOpen(file->Identity())) {
                out.LogLine("File is locked: " + path);
                ++locked;
            } else if (ownFiles.Holds(file->Identity())) {
                out.LogLine(platform::OwnFileSkipLine(path));
            } else {
                work(i, path, *file, out);
            }
        },
        [&](size_t i) {
            ++finished;
            const int done = static_cast<int>(i) + 1;
            feedback.SetCounterText(std::to_string(done) + "/" + std::to_string(count));
            feedback.SetTotalProgress(count, done);
        });
    // A stop asked once every file was done stopped nothing.
    const bool stopped = stopAsked && finished < count;
    if (stopped) {
        // The bars and the counter show what was done, not where the stop caught a file.
        feedback.SetCounterText(std::to_string(finished) + "/" + std::to_string(count));
        feedback.SetTotalProgress(count, finished);
        feedback.SetFileProgress(0, 0);
        feedback.LogLine(StoppedCountLine(finished, count));
    }
    return {locked.load(), stopped};
}

BatchLoopEnd ForEachFreeFile(
    const CollectedTree& tree, core::Feedback& feedback, const BatchOptions& options,
    const std::function<void(size_t index, const std::string& path, core::Feedback& out)>& work) {
    return ForEachFreeOpenFile(
        tree, feedback, options, nullptr,
        [&](size_t i, const std::string& path, platform::File& file, core::Feedback& out) {
            file.Close();  // the work opens the file itself
            work(i, path, out);
        });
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
    sameFile += other.sameFile;
    stopped = stopped || other.stopped;
    return *this;
}

namespace {

// For each file, the index of the first file in list order that is the same
// file (a hard link: one device and inode), or its own index.
std::vector<size_t> FirstNames(const std::vector<std::string>& files) {
    std::vector<size_t> first(files.size());
    std::map<std::pair<dev_t, ino_t>, size_t> seen;
    for (size_t i = 0; i < files.size(); ++i) {
        struct stat st {};
        first[i] = i;
        if (fstatat(AT_FDCWD, files[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            first[i] = seen.emplace(std::pair{st.st_dev, st.st_ino}, i).first->second;
        }
    }
    return first;
}

}  // namespace

BatchSummary ProcessFolder(const key::Key& callerKey, const std::string& folder,
                           Direction direction, bool checkOnly, core::Feedback& feedback,
                           const BatchOptions& options) {
    if (!checkOnly) {
        platform::RefuseAppFolderTarget(folder);
    }
    const key::Key key = callerKey.Clone();
    feedback.ClearLog();
    const std::string word = DirectionWord(direction);
    const auto tree = CollectBatch(folder, feedback);
    BatchSummary summary;
    summary.found = static_cast<int>(tree.files.size());
    std::mutex counting;
    auto count = [&](TransformOutcome outcome) {
        const std::lock_guard lock(counting);
        summary.Count(outcome);
    };
    const auto firstNames = FirstNames(tree.files);
    const auto awaiting = checkOnly ? AwaitingRecovery() : AwaitingRecovery::Find();
    std::optional<JournalAhead> ahead;
    if (!checkOnly && tree.root) {
        std::vector<bool> secondNames(tree.files.size());
        for (size_t i = 0; i < secondNames.size(); ++i) {
            secondNames[i] = firstNames[i] != i;
        }
        ahead.emplace(key, direction, tree.files, &*tree.root, awaiting, std::move(secondNames));
    }
    const auto end = ForEachFreeOpenFile(
        tree, feedback, options,
        [&](size_t index, const std::string& path, core::Feedback& out) {
            if (firstNames[index] == index) {
                return true;
            }
            out.LogLine("Skipping " + path + ": the same file as " + tree.files[firstNames[index]]);
            if (ahead) {
                ahead->Take(index);  // nothing is prepared for it: this moves the reading ahead on
            }
            const std::lock_guard lock(counting);
            ++summary.sameFile;
            return false;
        },
        [&](size_t index, const std::string& path, platform::File& file, core::Feedback& out) {
            out.LogLine("Starting " + word + " of: " + path);
            std::optional<PreparedRecord> prepared;
            if (ahead) {
                prepared = ahead->Take(index);
            }
            // Whatever the transform did not take is no longer needed.
            const core::ScopeExit retireUnused([&] {
                if (prepared) {
                    prepared->record.Retire();
                }
            });
            const auto outcome =
                TransformOpenFile(key, file, path, BatchFileMode(checkOnly), direction, out,
                                  prepared ? &*prepared : nullptr, &awaiting);
            count(outcome);
            if (outcome == TransformOutcome::Transformed ||
                outcome == TransformOutcome::CrcMismatch) {
                out.LogLine("Completed " + word + " of: " + path);
            }
        });
    summary.locked = end.locked;
    summary.stopped = end.stopped;
    feedback.LogLine(word + (end.stopped ? " stopped" : " completed"));
    return summary;
}

}  // namespace quenzel::encipher
