#include "safe/SafeLock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/ReplaceFile.h"

namespace quenzel::safe {

namespace {

// How often an interruptible wait looks at its flag.
constexpr std::chrono::milliseconds kInterruptPoll{100};

// The lock file of the container as it is now: beside it while it has one name;
// named after its device and inode while it has more, in a folder every name
// shares (the user's runtime folder, else the temporary one), so that all of
// them meet the same lock.
std::string LockPathOf(const std::string& container) {
    struct stat st {};
    if (stat(container.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2) {
        return container + ".lock";
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    const std::string folder = runtime && *runtime
                                   ? std::string(runtime)
                                   : std::filesystem::temp_directory_path(error).string();
    return (folder.empty() ? std::string("/tmp") : folder) + "/quenzel-" +
           std::to_string(getuid()) + "-safe-" + std::to_string(st.st_dev) + "-" +
           std::to_string(st.st_ino) + ".lock";
}

std::optional<platform::FileLock> TryLock(const std::string& lockPath,
                                          std::chrono::milliseconds wait,
                                          const std::function<bool()>& interrupted) {
    if (!interrupted) {
        return platform::FileLock::Acquire(lockPath, wait);
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        auto lock = platform::FileLock::Acquire(
            lockPath, std::clamp(left, std::chrono::milliseconds(0), kInterruptPoll));
        if (lock) {
            return lock;
        }
        if (interrupted()) {
            throw core::EInterrupted();
        }
        if (left <= kInterruptPoll) {
            return std::nullopt;
        }
    }
}

// "<name>.XXXXXX" as mkstemp makes it: six letters or digits.
bool IsLeftover(const std::string& entry, const std::string& name) {
    if (entry.size() != name.size() + 7 || entry.compare(0, name.size(), name) != 0 ||
        entry[name.size()] != '.') {
        return false;
    }
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(name.size()) + 1, entry.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A save killed before its rename leaves its temporary file; under the lock no
// save is running, so any such file is a leftover.
void RemoveLeftovers(const std::string& container) {
    const std::filesystem::path path(container);
    const std::string name = path.filename().string();
    std::error_code error;
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string entry = it->path().filename().string();
        std::error_code ignored;
        if (IsLeftover(entry, name) &&
            it->symlink_status(ignored).type() == std::filesystem::file_type::regular) {
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

bool ReadOnlyMedia(const core::EFileError& error, const std::string& lockPath) {
    if (error.Code() == EROFS) {
        return true;
    }
    if (error.Code() != EACCES && error.Code() != EPERM) {
        return false;
    }
    const auto folder = std::filesystem::path(lockPath).parent_path();
    return access(folder.empty() ? "." : folder.c_str(), W_OK) != 0;
}

// Waits for the lock of the container's present identity; a save through
// another name may change which lock that is while waiting, so it is looked at
// again once held.
std::optional<platform::FileLock> LockContainer(const std::string& container,
                                                std::chrono::milliseconds wait,
                                                const std::function<bool()>& interrupted,
                                                bool toRead) {
    for (;;) {
        const std::string lockPath = LockPathOf(container);
        std::optional<platform::FileLock> lock;
        try {
            lock = TryLock(lockPath, wait, interrupted);
        } catch (const core::EFileError& error) {
            if (toRead && ReadOnlyMedia(error, lockPath)) {
                return std::nullopt;
            }
            throw;
        }
        if (!lock) {
            throw ESafeInUse();
        }
        if (LockPathOf(container) == lockPath) {
            RemoveLeftovers(container);
            return lock;
        }
    }
}

}  // namespace

std::string SafeContainerPath(const std::string& path) {
    const std::string container = platform::FollowLinks(path);
    struct stat st {};
    if (container != path && lstat(container.c_str(), &st) != 0) {
        throw core::EFileError(
            path, core::Fill(core::Tr("Cannot open \"%1\": it is a symbolic link to \"%2\", which "
                                      "does not exist"),
                             {path, container}));
    }
    return container;
}

platform::FileLock LockSafe(const std::string& path, std::chrono::milliseconds wait,
                            const std::function<bool()>& interrupted) {
    return std::move(*LockContainer(SafeContainerPath(path), wait, interrupted, false));
}

std::optional<platform::FileLock> LockSafeToRead(const std::string& path,
                                                 std::chrono::milliseconds wait,
                                                 const std::function<bool()>& interrupted) {
    return LockContainer(SafeContainerPath(path), wait, interrupted, true);
}

}  // namespace quenzel::safe
