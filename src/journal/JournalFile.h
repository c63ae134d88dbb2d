#pragma once

#include <string>

#include "journal/JournalFormat.h"
#include "platform/File.h"

namespace quenzel::journal {

// Where journals live: "journal/" in the app folder.
std::string JournalFolder();

// The journal in file, read whole.
ParsedJournal ReadJournal(platform::File& file);

}  // namespace quenzel::journal
