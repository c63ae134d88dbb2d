/*
 * Runs a batch's work over a collected tree, so that a locked or failing file costs only itself.
 * RunInListOrder calls the first lambda on its workers, which open and process the files, and the
 * second on the calling thread in list order, which moves the counter and the total bar.
 * ForEachFreeFile is a thin wrapper for work that opens files itself.
 */
#include "batch/FreeFileLoop.h"

#include <atomic>
#include <optional>

#include "batch/ListOrderRun.h"
#include "batch/LockProbe.h"
#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/AppFolderGuard.h"
#include "platform/OpenFiles.h"

namespace quenzel::batch {

// The first half takes its plural from count, not from finished: 1 of 3 gives "1 of 3 files
// finished, 2 left as they were".
std::string StoppedCountLine(int finished, int count) {
    const int left = count - finished;
    // Translators: a log line after a stop: "3 of 10 files finished, 7 left as they were".
    return core::Fill(core::Tr("%1, %2"),
                      {core::Fill(core::TrN("%1 of %2 file finished", "%1 of %2 files finished",
                                            static_cast<unsigned long>(count)),
                                  {std::to_string(finished), std::to_string(count)}),
                       core::Fill(core::TrN("%1 left as it was", "%1 left as they were",
                                            static_cast<unsigned long>(left)),
                                  {std::to_string(left)})});
}

BatchLoopEnd ForEachFreeOpenFile(
    const CollectedTree& tree, core::Feedback& feedback, const BatchOptions& options,
    const std::function<bool(size_t index, const std::string& path, core::Feedback& out)>& admit,
    const std::function<void(size_t index, const std::string& path, platform::File& file,
                             core::Feedback& out)>& work,
    platform::Access access) {
    const int count = static_cast<int>(tree.files.size());
    const auto others = platform::OpenFiles::OfOtherProcesses();
    const auto ownFiles = platform::AppFolderFiles::Find();
    std::atomic<int> locked{0};
    std::atomic<int> failed{0};
    // Needs no atomic, unlike the two above: only the calling thread touches it.
    int finished = 0;
    const bool stopAsked = RunInListOrder(
        tree.files.size(), options.workers, feedback,
        [&](size_t i, core::Feedback& out) {
            const std::string& path = tree.files[i];
            // A file passed over here still counts as finished and moves the bars, but adds to
            // neither locked nor failed.
            if (admit && !admit(i, path, out)) {
                return;
            }
            // One bad file costs that file, not the rest of the batch; a failure
            // of what every file needs (the journal, the settings) ends it.
            auto fail = [&](const core::EFileError& e) {
                out.LogLine(e.what());
                ++failed;
            };
            // Still empty after the try means the file is held elsewhere; an opening that fails
            // throws instead.
            std::optional<platform::File> file;
            try {
                if (auto opened = OpenListedIfFree(tree, i, access, &others)) {
                    file.emplace(std::move(*opened));
                }
            } catch (const core::EFileError& e) {
                fail(e);
                return;
            }
            if (!file) {
                out.LogLine(core::Fill(core::Tr("File is locked: %1"), {path}));

                ++locked;
            } else if (ownFiles.Holds(file->Identity())) {
                // Tested on the opened file, since a hard link to an app file has a path of its
                // own.
                out.LogLine(platform::OwnFileSkipLine(path));
            } else {
                try {
                    work(i, path, *file, out);
                } catch (const core::EFileError& e) {
                    // Compares the exact text, so work must name the file by the path it was given
                    // for the batch to go on.
                    if (e.Path() != path) {
                        throw;
                    }
                    fail(e);
                }
            }
        },
        [&](size_t i) {
            // Not reached for an item that ended in an exception, such as one interrupted by a
            // stop. The position can thus run ahead of finished: if the fourth of 10 files is
            // interrupted and the fifth completes, the counter shows 5/10 with finished at 4,
            // which the stop branch below sets right.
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
    // The workers are joined before RunInListOrder returns, so both counts are final.
    return {locked.load(), failed.load(), stopped};
}

BatchLoopEnd ForEachFreeFile(
    const CollectedTree& tree, core::Feedback& feedback, const BatchOptions& options,
    const std::function<void(size_t index, const std::string& path, core::Feedback& out)>& work) {
    // Leaves access at its default, so the probe asks for ReadWrite even if work only reads.
    return ForEachFreeOpenFile(
        tree, feedback, options, nullptr,
        [&](size_t i, const std::string& path, platform::File& file, core::Feedback& out) {
            file.Close();  // the work opens the file itself
            work(i, path, out);
        });
}

}  // namespace quenzel::batch
