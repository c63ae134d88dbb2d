#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "batch/FolderWalk.h"
#include "platform/File.h"
#include "platform/OpenFiles.h"

namespace quenzel::batch {

// Whether another process holds the file open: others is the set a batch
// built once, looked up afresh when null. Locks are advisory, so an editor
// holding the file without one is found only here.
bool HeldByAnother(std::pair<dev_t, ino_t> identity, const platform::OpenFiles* others);

// The file called name in folder (path is what messages call it), opened
// sharing nothing, or nullopt when another program holds it: its locks are
// taken, or it is HeldByAnother. listed: a folder walk has just seen it as a
// regular file (see File::OpenListedAt: a file opened for writing whose owner
// may not write it gets that permission back first); else it is looked at
// before the open. Any other failure (the file was removed, is now a link, lies
// on a read-only file system) throws core::EFileError naming path and that
// reason.
std::optional<platform::File> OpenIfFree(const platform::Folder& folder, const std::string& name,
                                         const std::string& path, platform::Access access,
                                         const platform::OpenFiles* others, bool listed);

// tree.files[index] through OpenIfFree, as listed; a folder that is no longer
// where the walk found it throws.
std::optional<platform::File> OpenListedIfFree(const CollectedTree& tree, size_t index,
                                               platform::Access access,
                                               const platform::OpenFiles* others);

}  // namespace quenzel::batch
