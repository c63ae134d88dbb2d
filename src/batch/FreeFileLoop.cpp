#include "batch/FreeFileLoop.h"

#include <atomic>

#include "batch/ListOrderRun.h"
#include "batch/LockProbe.h"
#include "platform/AppFolderGuard.h"
#include "platform/OpenFiles.h"

namespace quenzel::batch {

BatchLoopEnd ForEachFreeOpenFile(
    const CollectedTree& tree, core::Feedback& feedback, const BatchOptions& options,
    const std::function<bool(size_t index, const std::string& path, core::Feedback& out)>& admit,
    const std::function<void(size_t index, const std::string& path, platform::File& file,
                             core::Feedback& out)>& work) {
    const int count = static_cast<int>(tree.files.size());
    const auto others = platform::OpenFiles::OfOtherProcesses();
    const auto ownFiles = platform::AppFolderFiles::Find();
    std::atomic<int> locked{0};
    const bool stopped = RunInListOrder(
        tree.files.size(), options.workers, feedback,
        [&](size_t i, core::Feedback& out) {
            const std::string& path = tree.files[i];
            if (admit && !admit(i, path, out)) {
                return;
            }
            auto file = OpenUnlessLocked(tree, i, &others);
            if (!file) {
                out.LogLine("File is locked: " + path);
                ++locked;
            } else if (ownFiles.Holds(file->Identity())) {
                out.LogLine(platform::OwnFileSkipLine(path));
            } else {
                work(i, path, *file, out);
            }
        },
        [&](size_t i) {
            const int done = static_cast<int>(i) + 1;
            feedback.SetCounterText(std::to_string(done) + "/" + std::to_string(count));
            feedback.SetTotalProgress(count, done);
        });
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

}  // namespace quenzel::batch
