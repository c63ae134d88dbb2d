#pragma once

#include <cstddef>
#include <vector>

#include "batch/FolderWalk.h"

namespace quenzel::batch {

// For each file of the tree, the index of the first file in list order that is
// the same file (a hard link: one device and inode), or its own index. A file
// whose folder is gone keeps its own index: the loop reports it.
std::vector<size_t> FirstNames(const CollectedTree& tree);

}  // namespace quenzel::batch
