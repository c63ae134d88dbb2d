#pragma once

#include <optional>
#include <string>

#include "batch/FolderWalk.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/OpenFiles.h"

namespace quenzel::batch {

// The file opened for reading and writing, sharing nothing, or nullopt when
// another program holds it: it cannot be opened so, or another process has it
// open (set given, built once per batch). With beneath, path is reached through
// that folder.
std::optional<platform::File> OpenUnlessLocked(const std::string& path,
                                               const platform::OpenFiles* others = nullptr,
                                               const platform::Folder* beneath = nullptr);

// The same for tree.files[index], opened by its name in its folder; a file
// whose owner may not write it gets that permission back first.
std::optional<platform::File> OpenUnlessLocked(const CollectedTree& tree, size_t index,
                                               const platform::OpenFiles* others);

// Whether another program holds the file (the probe above, closed again).
bool IsFileLocked(const std::string& path, const platform::OpenFiles* others = nullptr,
                  const platform::Folder* beneath = nullptr);

}  // namespace quenzel::batch
