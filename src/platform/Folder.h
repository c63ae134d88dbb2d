#pragma once

#include <string>
#include <vector>

namespace quenzel::platform {

enum class EntryKind {
    File,    // a regular file
    Folder,  // a directory (never a link to one)
    Other,   // symbolic links, devices, FIFOs, sockets: never followed or opened
};

struct FolderEntry {
    std::string name;
    EntryKind kind;
};

// The folder's entries in the order the file system returns them, without "."
// and "..". False (with errno set) when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// Gives the owner write permission again, keeping the other bits; never follows
// a link. Failures are ignored: the caller goes on either way.
void ClearReadOnly(const std::string& path);

// folder + "/" + name without doubling the separator after "/".
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace quenzel::platform
