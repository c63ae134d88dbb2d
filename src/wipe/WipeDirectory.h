#pragma once

#include <string>

#include "batch/BatchOptions.h"
#include "core/Feedback.h"
#include "platform/Folder.h"
#include "wipe/RemoveTree.h"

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

// The status after a wipe: "Done", or what stayed ("1 file and 2 folders not removed").
std::string LeftoverStatus(int files, int folders);

// Wipes every file below folder, then the folder tree itself, logging each step.
// A stop asked through feedback's Pump ends it after the files in flight, with
// "Wipe stopped", and leaves the folders where they are. The status at the end
// is LeftoverStatus of the files locked and the folders that stayed.
WipeSummary WipeDirectory(const std::string& folder, core::Feedback& feedback,
                          const batch::BatchOptions& options = {});

}  // namespace quenzel::wipe
