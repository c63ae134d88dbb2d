/*
 * Takes a snapshot of the regular files open in other processes by walking the numbered folders
 * under procRoot and the fd folder in each. Files are kept by device and inode, so a lookup does
 * not depend on the name a file was opened by. What opens or closes later is not seen.
 */
#include "platform/OpenFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace quenzel::platform {

namespace {

bool IsNumber(const char* name) {
    if (!*name)
        return false;
    for (; *name; ++name) {
        if (!std::isdigit(static_cast<unsigned char>(*name)))
            return false;
    }
    return true;
}

}  // namespace

OpenFiles OpenFiles::OfOtherProcesses(const std::string& procRoot) {
    OpenFiles result;
    const std::string self = std::to_string(getpid());
    DIR* proc = opendir(procRoot.c_str());
    if (!proc) {
        return result;
    }
    while (const dirent* process = readdir(proc)) {
        // /proc also holds entries that are not processes; those are the ones whose names are not
        // all digits.
        if (!IsNumber(process->d_name) || self == process->d_name) {
            continue;
        }
        const std::string fdFolder = procRoot + "/" + process->d_name + "/fd";
        DIR* fds = opendir(fdFolder.c_str());
        // The process may have ended since it was listed, or belong to another user; the others
        // are still read.
        if (!fds) {
            continue;
        }
        while (const dirent* fd = readdir(fds)) {
            if (!IsNumber(fd->d_name)) {
                continue;
            }
            struct stat st {};
            // stat follows the fd's link to the open file itself.
            if (stat((fdFolder + "/" + fd->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                result.files_.emplace(st.st_dev, st.st_ino);
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return result;
}

}  // namespace quenzel::platform
