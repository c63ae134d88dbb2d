#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Feedback.h"
#include "encipher/Transform.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/OpenFiles.h"

namespace quenzel::encipher {

// Called for a folder the walk does not enter (it cannot be read, or another
// file system is mounted there), with a line naming it and the reason.
using UnreadableFolder = std::function<void(const std::string& message)>;

// "Skipped %s: another file system is mounted there"
std::string MountPointSkippedLine(const std::string& folder);

// Every regular file below folder, depth first, in the order the file system
// lists them. Hidden entries (a name starting with ".") and anything that is not
// a regular file or a folder are left out; the walk goes from each folder's
// descriptor to the next, so no link is ever followed, even one swapped in
// while it runs, and it stays on folder's mount: a mount point below is
// reported and not entered.
std::vector<std::string> CollectFiles(const platform::Folder& folder,
                                      const UnreadableFolder& onUnreadable = nullptr);
// The same from a path; a top folder that cannot be opened is reported too.
std::vector<std::string> CollectFiles(const std::string& folder,
                                      const UnreadableFolder& onUnreadable = nullptr);

// A batch's files: the top folder, open, and every file below it.
struct CollectedTree {
    std::optional<platform::Folder> root;  // empty when the folder cannot be opened
    std::vector<std::string> files;
};

// The start of every batch: drops trailing "/" from folder, collects its files,
// logs the folders that cannot be read, then "There are no files in %s" or
// "Found %d files in %s", and sets the total bar's maximum.
CollectedTree CollectBatch(std::string folder, core::Feedback& feedback);

// Whether another program holds the file: it cannot be opened sharing nothing,
// or another process has it open (set given, built once per batch). With
// beneath, path is reached through that folder.
bool IsFileLocked(const std::string& path, const platform::OpenFiles* others = nullptr,
                  const platform::Folder* beneath = nullptr);

// How a batch runs: how many files are worked on at once. One unless a front
// end asks for more (DefaultWorkers() gives four per core).
struct BatchOptions {
    int workers = 1;
};

struct BatchLoopEnd {
    int locked = 0;
    // The front end's Pump asked to stop (core::EInterrupted) and at least one
    // file was left untouched or restored.
    bool stopped = false;
};

// "%d of %d files finished, %d left as they were"
std::string StoppedCountLine(int finished, int count);

// The loop of every batch, over the files in list order: clears a file's
// read-only bit, logs "File is locked: %s" for one that another program holds
// and calls work for the others; after each file moves the counter and the
// total bar and lets the front end pump. A stop that leaves files undone sets
// the counter and the total bar to the files finished, empties the file bar and
// logs StoppedCountLine. work gets the file's index in tree.files. With several
// workers, work runs on them at once for different files and reports through its own Feedback,
// which reaches feedback in list order exactly as with one (see RunInListOrder).
// Files of the app folder met on the way (hard links to them) are skipped with
// "Skipping %s: it is one of Quenzel's own files".
BatchLoopEnd ForEachFreeFile(
    const CollectedTree& tree, core::Feedback& feedback, const BatchOptions& options,
    const std::function<void(size_t index, const std::string& path, core::Feedback& out)>& work);

// The same, but work gets the file held open as the probe opened it (for
// reading and writing, sharing nothing), so that nothing can change it between
// the probe and the work. admit, when given, runs first on the worker and may
// pass a file over (it reports why itself) before it is opened.
BatchLoopEnd ForEachFreeOpenFile(
    const CollectedTree& tree, core::Feedback& feedback, const BatchOptions& options,
    const std::function<bool(size_t index, const std::string& path, core::Feedback& out)>& admit,
    const std::function<void(size_t index, const std::string& path, platform::File& file,
                             core::Feedback& out)>& work);

// What a batch did, for callers that report more than the log (the command line).
struct BatchSummary {
    int found = 0;
    int transformed = 0;
    int crcMismatches = 0;
    int skipped = 0;
    int locked = 0;
    int checkedEligible = 0;
    int checkedNotEligible = 0;
    int sameFile = 0;      // further names of a file handled under its first name
    bool stopped = false;  // asked to stop: the files after the last one reported are untouched

    void Count(TransformOutcome outcome);
    BatchSummary& operator+=(const BatchSummary& other);
};

// Enciphers, deciphers or checks every file below folder, logging each step.
// The batch takes a copy of key when it starts and its workers use that copy, so
// whatever becomes of the caller's key meanwhile cannot reach them. A stop asked
// through feedback's Pump ends it after the files in flight with "%s stopped"
// in place of "%s completed".
BatchSummary ProcessFolder(const key::Key& key, const std::string& folder, Direction direction,
                           bool checkOnly, core::Feedback& feedback,
                           const BatchOptions& options = {});

}  // namespace quenzel::encipher
