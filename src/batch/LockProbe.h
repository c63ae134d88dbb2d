#pragma once

#include <optional>
#include <string>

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

// Whether another program holds the file (the probe above, closed again).
bool IsFileLocked(const std::string& path, const platform::OpenFiles* others = nullptr,
                  const platform::Folder* beneath = nullptr);

}  // namespace quenzel::batch
