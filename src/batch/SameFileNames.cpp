/*
 * Finds the entries of a walked tree that are one file under several names. Device and inode are
 * read for each entry, equal pairs are mapped to the lowest index that has them, and LaterNames
 * turns that mapping round. The vectors run parallel to tree.files, so an index means the same
 * entry in each.
 */
#include "batch/SameFileNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "core/Errors.h"

namespace quenzel::batch {

std::vector<FileIdentity> ListedIdentities(const CollectedTree& tree) {
    std::vector<FileIdentity> identities(tree.files.size());
    for (size_t i = 0; i < tree.files.size(); ++i) {
        // A folder that cannot be had leaves the entry at {0, 0}, as a failing fstatat does, and
        // the loop goes on.
        try {
            const auto folder = tree.folders->Get(tree.folderOf[i]);
            struct stat st {};
            if (fstatat(folder->Fd(), tree.Name(i).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                identities[i] = {st.st_dev, st.st_ino};
            }
        } catch (const core::EFileError&) {
        }
    }
    return identities;
}

std::vector<size_t> FirstNames(const std::vector<FileIdentity>& identities) {
    std::vector<size_t> first(identities.size());
    std::map<FileIdentity, size_t> seen;
    for (size_t i = 0; i < identities.size(); ++i) {
        // emplace keeps an entry already there, so identities A, B, A give 0, 1, 0. Unknown
        // identities stay out of the map, or they would all pass for one file.
        first[i] =
            identities[i] == FileIdentity{} ? i : seen.emplace(identities[i], i).first->second;
    }
    return first;
}

std::vector<std::vector<size_t>> LaterNames(const std::vector<size_t>& firstNames) {
    std::vector<std::vector<size_t>> later(firstNames.size());
    for (size_t i = 0; i < firstNames.size(); ++i) {
        if (firstNames[i] != i) {
            // From 0, 1, 0 this makes {2}, {}, {}; the ascending loop keeps each list in order.
            later[firstNames[i]].push_back(i);
        }
    }
    return later;
}

std::vector<size_t> FirstNames(const CollectedTree& tree) {
    return FirstNames(ListedIdentities(tree));
}

}  // namespace quenzel::batch
