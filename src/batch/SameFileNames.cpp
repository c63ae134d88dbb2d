#include "batch/SameFileNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <utility>

#include "core/Errors.h"

namespace quenzel::batch {

std::vector<size_t> FirstNames(const CollectedTree& tree) {
    std::vector<size_t> first(tree.files.size());
    std::map<std::pair<dev_t, ino_t>, size_t> seen;
    for (size_t i = 0; i < tree.files.size(); ++i) {
        first[i] = i;
        try {
            const auto folder = tree.folders->Get(tree.folderOf[i]);
            struct stat st {};
            if (fstatat(folder->Fd(), tree.Name(i).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                first[i] = seen.emplace(std::pair{st.st_dev, st.st_ino}, i).first->second;
            }
        } catch (const core::EFileError&) {
        }
    }
    return first;
}

}  // namespace quenzel::batch
