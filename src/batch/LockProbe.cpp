/*
 * Opens a file for a batch only if no other process is using it, and gives an empty result when
 * one is. Two checks work together: the exclusive open fails where a lock is taken, and the look
 * at what other processes hold open finds holders without a lock. OpenListedIfFree turns an index
 * of a walked tree into folder and name, then leaves both checks to OpenIfFree.
 */
#include "batch/LockProbe.h"

#include "core/Errors.h"
#include "core/Translate.h"

namespace quenzel::batch {

bool HeldByAnother(std::pair<dev_t, ino_t> identity, const platform::OpenFiles* others) {
    return others ? others->HoldsOpen(identity)
                  : platform::OpenFiles::OfOtherProcesses().HoldsOpen(identity);
}

std::optional<platform::File> OpenIfFree(const platform::Folder& folder, const std::string& name,
                                         const std::string& path, platform::Access access,
                                         const platform::OpenFiles* others, bool listed) {
    try {
        platform::File file =
            listed ? platform::File::OpenListedAt(folder.Fd(), name, path, access, true)
                   : platform::File::OpenExclusiveAt(folder.Fd(), name, path, access);
        // The identity comes from the opened file, not from its name, so a name swapped in the
        // meantime cannot make this check look at a different file.
        if (HeldByAnother(file.Identity(), others)) {
            return std::nullopt;
        }
        return file;
    } catch (const core::EFileError& e) {
        if (e.IsInUse()) {
            return std::nullopt;
        }
        throw;
    }
}

std::optional<platform::File> OpenListedIfFree(const CollectedTree& tree, size_t index,
                                               platform::Access access,
                                               const platform::OpenFiles* others) {
    std::shared_ptr<const platform::Folder> folder;
    // Covers the folder lookup alone, so that an error of the file itself is not reported as a
    // moved folder.
    try {
        folder = tree.folders->Get(tree.folderOf[index]);
    } catch (const core::EFileError& e) {
        // Renamed, removed or swapped for a link since the walk.
        throw core::EFileError(
            tree.files[index],
            core::Fill(core::Tr("Cannot open \"%1\": its folder is no longer where it was (%2)"),
                       {tree.files[index], e.what()}));
    }
    return OpenIfFree(*folder, tree.Name(index), tree.files[index], access, others, true);
}

}  // namespace quenzel::batch
