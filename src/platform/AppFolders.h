#pragma once

#include <string>

namespace quenzel::platform {

// Where "options.ini" and "safe.pak" live, ending in "/": $QUENZEL_HOME when set;
// else the program's own folder when it already holds "options.ini" (a portable
// install); else $XDG_DATA_HOME/quenzel/ (~/.local/share/quenzel/). A folder that
// does not exist yet is created readable by its owner only. Throws
// core::EFileError when it cannot be created.
std::string AppFolder();

// $TMPDIR, else /tmp/, ending in "/".
std::string TempFolder();

}  // namespace quenzel::platform
