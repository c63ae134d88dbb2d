#include "batch/LockProbe.h"

#include "core/Errors.h"

namespace quenzel::batch {

std::optional<platform::File> OpenUnlessLocked(const std::string& path,
                                               const platform::OpenFiles* others,
                                               const platform::Folder* beneath) {
    try {
        platform::File file =
            platform::File::OpenExclusive(path, platform::Access::ReadWrite, beneath);
        if (others && others->HoldsOpen(file.Identity())) {
            return std::nullopt;
        }
        return file;
    } catch (const core::EFileError&) {
        return std::nullopt;
    }
}

std::optional<platform::File> OpenUnlessLocked(const CollectedTree& tree, size_t index,
                                               const platform::OpenFiles* others) {
    try {
        const auto folder = tree.folders->Get(tree.folderOf[index]);
        platform::File file = platform::File::OpenListedAt(
            folder->Fd(), tree.Name(index), tree.files[index], platform::Access::ReadWrite, true);
        if (others && others->HoldsOpen(file.Identity())) {
            return std::nullopt;
        }
        return file;
    } catch (const core::EFileError&) {
        return std::nullopt;
    }
}

bool IsFileLocked(const std::string& path, const platform::OpenFiles* others,
                  const platform::Folder* beneath) {
    return !OpenUnlessLocked(path, others, beneath);
}

}  // namespace quenzel::batch
