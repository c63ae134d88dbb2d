#pragma once

#include <string>

#include "core/Feedback.h"
#include "platform/Folder.h"

namespace quenzel::wipe {

// Moves the open folder and every folder below it to throw-away names and
// removes them, deepest first. Hidden and special entries are never listed, so a
// folder that holds one stays; a folder that keeps anything (such an entry, a
// file not wiped, a mount point below) keeps its name too, so that what stays
// is where the user left it. Every folder that stays is logged with "Directory
// %s was not removed" under the name it has then. A mount point below is not
// entered. The walk goes by descriptor and never follows a link. Returns how
// many folders stayed.
int RemoveTree(const platform::Folder& folder, core::Feedback& feedback);

}  // namespace quenzel::wipe
