#pragma once

#include <string>

namespace quenzel::platform {

// Where "options.ini" and "safe.pak" live, ending in "/": $QUENZEL_HOME when set;
// else the program's own folder when it already holds "options.ini" (a portable
// install); else $XDG_DATA_HOME/quenzel/ (~/.local/share/quenzel/). Creates nothing.
std::string AppFolderPath();

// Creates folder and its missing parents, readable by their owner only. Throws
// core::EFileError when one cannot be created.
void CreateAppFolder(const std::string& folder);

// AppFolderPath(), created when it does not exist yet.
std::string AppFolder();

// $TMPDIR, else /tmp/, ending in "/".
std::string TempFolder();

}  // namespace quenzel::platform
