#pragma once

#include <string>

#include "core/Feedback.h"
#include "encipher/FolderBatch.h"
#include "platform/Folder.h"

namespace quenzel::wipe {

// What a folder wipe did, for callers that report more than the log.
struct WipeSummary {
    int found = 0;
    int wiped = 0;
    int locked = 0;
    int foldersNotRemoved = 0;
    bool unreadable = false;  // the folder itself could not be opened
    bool stopped = false;     // asked to stop: the tree keeps its folders and the files not wiped
};

// Moves the open folder and every folder below it to throw-away names and
// removes them, deepest first; hidden and special entries are never listed, so
// a folder that holds one stays (reported under its new name). The walk goes
// by descriptor and never follows a link. Returns how many folders stayed.
int RemoveTree(const platform::Folder& folder, core::Feedback& feedback);

// Wipes every file below folder, then the folder tree itself, logging each step.
// A stop asked through feedback's Pump ends it after the files in flight, with
// "Wipe stopped", and leaves the folders where they are.
WipeSummary WipeDirectory(const std::string& folder, core::Feedback& feedback,
                          const encipher::BatchOptions& options = {});

}  // namespace quenzel::wipe
