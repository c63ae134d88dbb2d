#include "platform/AppFolderGuard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/AppFolders.h"
#include "platform/Folder.h"

namespace quenzel::platform {

namespace {

using Identity = std::pair<dev_t, ino_t>;

constexpr const char* kWhatItHolds =
    core::TrLater("the recovery journals, the password safe and the settings");

// The folder open as fd and every folder above it, up to "/", nearest first.
// Takes fd over.
std::vector<Identity> FolderAndAbove(int fd) {
    std::vector<Identity> chain;
    while (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            break;
        }
        const Identity identity{st.st_dev, st.st_ino};
        if (!chain.empty() && chain.back() == identity) {
            break;  // "/" is its own parent
        }
        chain.push_back(identity);
        const int parent = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = parent;
    }
    if (fd >= 0) {
        close(fd);
    }
    return chain;
}

std::vector<Identity> FolderAndAbove(const std::string& path) {
    return FolderAndAbove(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The nearest folder of path that exists (path itself when it is one); empty
// when the nearest thing that exists is not a folder. path is absolute and
// without "." or ".." (a missing folder followed by ".." leads nowhere).
std::string Normal(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

std::string NearestExistingFolder(std::string path) {
    for (;;) {
        // Followed: a link to a folder is where the path will be made.
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) {
            return S_ISDIR(st.st_mode) ? path : std::string();
        }
        const auto slash = path.find_last_not_of('/') == std::string::npos
                               ? std::string::npos
                               : path.rfind('/', path.find_last_not_of('/'));
        if (slash == std::string::npos) {
            return {};
        }
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

}  // namespace

std::string AppFolderRefusal(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const std::string app = AppFolderPath();
    const char* holds = core::Tr(kWhatItHolds);
    struct stat target {};
    if (lstat(path.c_str(), &target) != 0) {
        // Not there yet (a key file to be made): refused when it would be made
        // inside the app folder.
        const std::string existing = NearestExistingFolder(Normal(AbsolutePath(path)));
        const auto appChain = FolderAndAbove(app);
        if (existing.empty() || appChain.empty()) {
            return {};
        }
        for (const auto& folder : FolderAndAbove(existing)) {
            if (folder == appChain.front()) {
                return core::Fill(
                    core::Tr("Refusing \"%1\": it lies in Quenzel's app folder \"%2\" (%3)"),
                    {path, app, holds});
            }
        }
        return {};
    }
    const Identity identity{target.st_dev, target.st_ino};
    auto appChain = FolderAndAbove(app);
    // No app folder yet: the folders it will be made in are kept all the same,
    // or the first journal would be made inside the tree being worked on.
    const bool appMissing = appChain.empty();
    if (appMissing) {
        const std::string existing = NearestExistingFolder(Normal(AbsolutePath(app)));
        if (!existing.empty()) {
            appChain = FolderAndAbove(existing);
            appChain.insert(appChain.begin(), Identity{});  // stands for the folder to come
        }
    }
    // The target's own folders, itself first when it is one.
    const auto targetChain =
        FolderAndAbove(S_ISDIR(target.st_mode) ? path : ParentFolderOf(AbsolutePath(path)));
    if (targetChain.size() == 1 && S_ISDIR(target.st_mode)) {
        return core::Fill(core::Tr("Refusing \"%1\": it is the root folder, which holds "
                                   "everything, Quenzel's app folder \"%2\" too"),
                          {path, app});
    }
    if (appChain.empty()) {
        return {};
    }
    if (!appMissing && identity == appChain.front()) {
        return core::Fill(core::Tr("Refusing \"%1\": it is Quenzel's app folder, which holds %2"),
                          {path, holds});
    }
    for (size_t i = 1; i < appChain.size(); ++i) {
        if (identity == appChain[i]) {
            return core::Fill(
                core::Tr("Refusing \"%1\": it holds Quenzel's app folder \"%2\" (%3)"),
                {path, app, holds});
        }
    }
    for (const auto& folder : targetChain) {
        if (!appMissing && folder == appChain.front()) {
            return core::Fill(
                core::Tr("Refusing \"%1\": it lies in Quenzel's app folder \"%2\" (%3)"),
                {path, app, holds});
        }
    }
    return {};
}

void RefuseAppFolderTarget(const std::string& path) {
    const std::string refusal = AppFolderRefusal(path);
    if (!refusal.empty()) {
        throw core::EFileError(path, refusal);
    }
}

AppFolderFiles AppFolderFiles::Find() {
    AppFolderFiles found;
    std::vector<std::string> folders{AppFolderPath()};
    for (size_t i = 0; i < folders.size() && i < 16; ++i) {
        DIR* dir = opendir(folders[i].c_str());
        if (!dir) {
            continue;
        }
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat st {};
            if (name == "." || name == ".." ||
                fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            if (S_ISREG(st.st_mode)) {
                found.files_.insert({st.st_dev, st.st_ino});
            } else if (S_ISDIR(st.st_mode) && i == 0) {
                folders.push_back(JoinPath(folders[i], name));
            }
        }
        closedir(dir);
    }
    return found;
}

std::string OwnFileSkipLine(const std::string& path) {
    return core::Fill(core::Tr("Skipping %1: it is one of Quenzel's own files"), {path});
}

}  // namespace quenzel::platform
