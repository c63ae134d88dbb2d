#pragma once

#include <functional>
#include <string>

#include "batch/BatchOptions.h"
#include "batch/FolderWalk.h"
#include "core/Feedback.h"
#include "platform/File.h"

namespace quenzel::batch {

struct BatchLoopEnd {
    int locked = 0;
    // Files whose work failed (core::EFileError): each was logged with its
    // reason and the batch went on with the next.
    int failed = 0;
    // The front end's Pump asked to stop (core::EInterrupted) and at least one
    // file was left untouched or restored.
    bool stopped = false;
};

// "%d of %d files finished, %d left as they were" (a single file or one left in the singular)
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
// "Skipping %s: it is one of Quenzel's own files". A file that cannot be opened
// (removed, a link now, a read-only file system), or whose work throws
// core::EFileError naming it, is logged with the error's message and counted in
// failed; the batch goes on. Any other exception, and an error about another
// file (the journal, the settings), ends the batch (see RunInListOrder).
BatchLoopEnd ForEachFreeFile(
    const CollectedTree& tree, core::Feedback& feedback, const BatchOptions& options,
    const std::function<void(size_t index, const std::string& path, core::Feedback& out)>& work);

// The same, but work gets the file held open as the probe opened it (sharing
// nothing, for access: a check opens for reading and changes nothing, not even
// the read-only bit), so that nothing can change it between the probe and the
// work. admit, when given, runs first on the worker and may
// pass a file over (it reports why itself) before it is opened.
BatchLoopEnd ForEachFreeOpenFile(
    const CollectedTree& tree, core::Feedback& feedback, const BatchOptions& options,
    const std::function<bool(size_t index, const std::string& path, core::Feedback& out)>& admit,
    const std::function<void(size_t index, const std::string& path, platform::File& file,
                             core::Feedback& out)>& work,
    platform::Access access = platform::Access::ReadWrite);

}  // namespace quenzel::batch
