#pragma once

#include <functional>
#include <string>

#include "batch/BatchOptions.h"
#include "core/Feedback.h"
#include "platform/Folder.h"

namespace quenzel::wipe {

// What a folder wipe did, for callers that report more than the log.
struct WipeSummary {
    int found = 0;
    int wiped = 0;
    int locked = 0;
    int failed = 0;    // files refused or whose wipe failed, each logged with its reason
    int sameFile = 0;  // later names of a file wiped under its first name
    int foldersNotRemoved = 0;
    bool unreadable = false;  // the folder itself could not be opened
    bool stopped = false;     // asked to stop: the tree keeps its folders and the files not wiped
};

// Moves the open folder and every folder below it to throw-away names and
// removes them, deepest first; hidden and special entries are never listed, so
// a folder that holds one stays, and a folder that keeps anything keeps its
// name. Every folder that stays is logged with
// "Directory %s was not removed" under the name it has then. A mount point below
// is not entered, and it and the folders on the way to it keep their names. The
// walk goes by descriptor and never follows a link. Returns how many folders stayed.
int RemoveTree(const platform::Folder& folder, core::Feedback& feedback);

// The status after a wipe: "Done", or what stayed ("1 file and 2 folders not removed").
std::string LeftoverStatus(int files, int folders);

// Wipes every file below folder, then the folder tree itself, logging each step.
// A stop asked through feedback's Pump ends it after the files in flight, with
// "Wipe stopped", and leaves the folders where they are. The status at the end
// is LeftoverStatus of the files locked and the folders that stayed.
WipeSummary WipeDirectory(const std::string& folder, core::Feedback& feedback,
                          const batch::BatchOptions& options = {});

// Test seam: folders whose path the predicate accepts can be neither renamed nor
// removed (as a mount point, or a folder whose parent the user may not write).
// nullptr disarms it.
void SetFolderKeepsItsPlaceForTesting(std::function<bool(const std::string& path)> keeps);

}  // namespace quenzel::wipe
