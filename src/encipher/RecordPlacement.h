#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "journal/JournalFormat.h"
#include "platform/File.h"

namespace quenzel::encipher {

// Where the file of a journal record is now.
struct Placement {
    // Open for reading and writing, held locked.
    std::optional<platform::File> file;
    // The file is the recorded one by identity. Otherwise it is only what lies
    // at the recorded path now, which its bytes must show to be the one this
    // program wrote to before anything is written.
    bool byIdentity = false;
    // Found by identity at its recorded path. Found elsewhere, the identity may
    // be a number the file system gave again to another file since: its bytes
    // must show this program's writing too.
    bool atItsPath = false;
    // Set when the file cannot be looked at now (held by another program, no
    // permission): the record waits.
    std::string problem;
};

// Whether (device, inode, fsid) is the recorded file: its file system's id and
// inode when both ids are known (a file system that comes back under another
// device number), else its device and inode.
bool IsRecordedFile(const journal::BegunFile& begun, uint64_t device, uint64_t inode,
                    uint64_t fsid);

// Finds the record's file: at its path when that is the recorded file; else by
// identity below the record's top folder (or the folder above it when the top
// folder is gone), walking folder by folder without following a link or
// leaving the file system, within a bound; else whatever regular file is at
// its path. No file (placement.file empty, no problem) when none is found.
Placement PlaceRecordedFile(const journal::BegunFile& begun);

// Whatever regular file lies at the record's path, not known by its identity
// (no file when there is none, or it cannot be opened).
Placement PlaceAtRecordedPath(const journal::BegunFile& begun);

}  // namespace quenzel::encipher
