#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>

namespace quenzel::platform {

// Why path may not be enciphered, deciphered or wiped as a whole: it is "/",
// the app folder, lies inside the app folder or holds it (the recovery
// journals, the safe and the settings are the way back to the user's files).
// Judged by device and inode, whatever the path's spelling. Empty when it may;
// also when path does not exist (opening it reports that).
std::string AppFolderRefusal(const std::string& path);

// Throws core::EFileError with AppFolderRefusal(path) when there is one.
void RefuseAppFolderTarget(const std::string& path);

// The regular files of the app folder and of the folders in it, by device and
// inode: a batch that meets one of them (a hard link elsewhere) leaves it alone.
class AppFolderFiles {
  public:
    static AppFolderFiles Find();
    bool Holds(std::pair<dev_t, ino_t> identity) const { return files_.count(identity) > 0; }

  private:
    std::set<std::pair<dev_t, ino_t>> files_;
};

// "Skipping PATH: it is one of Quenzel's own files"
std::string OwnFileSkipLine(const std::string& path);

}  // namespace quenzel::platform
