#include "batch/LockProbe.h"

#include "core/Errors.h"

namespace quenzel::batch {

std::optional<platform::File> OpenUnlessLocked(const CollectedTree& tree, size_t index,
                                               const platform::OpenFiles* others,
                                               platform::Access access) {
    std::shared_ptr<const platform::Folder> folder;
    try {
        folder = tree.folders->Get(tree.folderOf[index]);
    } catch (const core::EFileError& e) {
        // Renamed, removed or swapped for a link since the walk.
        throw core::EFileError(tree.files[index], "Cannot open \"" + tree.files[index] +
                                                      "\": its folder is no longer where it was (" +
                                                      e.what() + ")");
    }
    try {
        platform::File file = platform::File::OpenListedAt(folder->Fd(), tree.Name(index),
                                                           tree.files[index], access, true);
        if (others && others->HoldsOpen(file.Identity())) {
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

}  // namespace quenzel::batch
