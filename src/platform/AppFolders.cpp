/*
 * Works out the folder for the program's own files from the environment and the program's
 * location, and makes it on request. AppFolderPath looks everything up again at each call and only
 * reads the disk; AppFolder hands its result to CreateAppFolder. The paths returned end in a
 * slash, so a file name can be appended directly.
 */
#include "platform/AppFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/Folder.h"

namespace quenzel::platform {

namespace {

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// A variable set to nothing reads like an unset one, so callers test only for empty.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string ProgramFolder() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    const std::string path(buffer, static_cast<size_t>(n));
    // Keeps the last slash: "/opt/q/app" gives "/opt/q/", which AppFolderPath returns without
    // calling WithSlash.
    return path.substr(0, path.rfind('/') + 1);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string AppFolderPath() {
    std::string folder = Env("QUENZEL_HOME");
    if (folder.empty()) {
        const std::string program = ProgramFolder();
        if (!program.empty() && Exists(program + "options.ini")) {
            return program;
        }
        const std::string data = Env("XDG_DATA_HOME");
        folder = !data.empty() ? data + "/quenzel" : Env("HOME") + "/.local/share/quenzel";
    }
    return WithSlash(folder);
}

void CreateAppFolder(const std::string& folder) {
    const std::string path = WithSlash(folder);
    // Starts at 1 to skip the root; the closing slash brings in the last folder too: "/a/b/" makes
    // "/a", then "/a/b".
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) == 0) {
            // The new name must survive a power cut: what is written inside counts on it.
            SyncFolder(ParentFolderOf(part));
        } else if (errno != EEXIST) {
            throw core::EFileError::FromErrno(core::TrLater("Cannot create the folder \"%1\": %2"),
                                              part, errno);
        }
    }
}

std::string AppFolder() {
    std::string folder = AppFolderPath();
    CreateAppFolder(folder);
    return folder;
}

std::string TempFolder() {
    const std::string tmp = Env("TMPDIR");
    return WithSlash(tmp.empty() ? "/tmp" : tmp);
}

}  // namespace quenzel::platform
