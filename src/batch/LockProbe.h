#pragma once

#include <cstddef>
#include <optional>

#include "batch/FolderWalk.h"
#include "platform/File.h"
#include "platform/OpenFiles.h"

namespace quenzel::batch {

// tree.files[index] opened by its name in its folder, sharing nothing (for
// reading and writing, or for reading only), or nullopt when another program
// holds it: its locks are taken, or another process has it open (set given,
// built once per batch). A file opened for writing whose owner may not write it
// gets that permission back first. Any other failure (the file was removed, is
// now a link, lies on a read-only file system) throws core::EFileError naming
// the file and that reason.
std::optional<platform::File> OpenUnlessLocked(const CollectedTree& tree, size_t index,
                                               const platform::OpenFiles* others,
                                               platform::Access access);

}  // namespace quenzel::batch
