/*
 * Builds the journal folder's path and loads a journal whole for ParseJournal, keeping only as
 * many bytes as ReadAt reports.
 */
#include "journal/JournalFile.h"

#include <algorithm>

#include "platform/AppFolders.h"

namespace quenzel::journal {

std::string JournalFolder() {
    return platform::AppFolderPath() + "journal/";
}

ParsedJournal ReadJournal(platform::File& file) {
    std::string bytes(static_cast<size_t>(std::max<int64_t>(file.Size(), 0)), '\0');
    bytes.resize(file.ReadAt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0));
    return ParseJournal(bytes);
}

}  // namespace quenzel::journal
