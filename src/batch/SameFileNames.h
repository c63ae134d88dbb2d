#pragma once

#include <sys/types.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "batch/FolderWalk.h"

namespace quenzel::batch {

// A file's device and inode; {0, 0} for one that could not be looked at.
using FileIdentity = std::pair<dev_t, ino_t>;

// Each file of the tree as it is now, looked at by its name in its folder
// (never through a link).
std::vector<FileIdentity> ListedIdentities(const CollectedTree& tree);

// For each file of the tree, the index of the first file in list order that is
// the same file (a hard link: one device and inode), or its own index. A file
// whose folder is gone keeps its own index: the loop reports it.
std::vector<size_t> FirstNames(const CollectedTree& tree);
// The same from the identities ListedIdentities gave.
std::vector<size_t> FirstNames(const std::vector<FileIdentity>& identities);

// For each file, the indices of its further names in list order (empty for a
// file that is not the first of several), from what FirstNames gave.
std::vector<std::vector<size_t>> LaterNames(const std::vector<size_t>& firstNames);

}  // namespace quenzel::batch
