// A recovery journal as a crash, a full disk or anyone may have left it: the
// loader keeps only well-formed entries, and retiring what it found leaves a
// journal that reads back with those records gone.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzFolder.h"
#include "journal/IdleJournal.h"
#include "journal/Journal.h"
#include "journal/JournalFormat.h"

using namespace quenzel;

namespace {

void Check(bool condition) {
    if (!condition) {
        abort();
    }
}

// A file that cannot be opened yields an empty string rather than an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process, at the first input, and comes before every journal call below.
    static const std::string home = [] {
        setenv("QUENZEL_HOME", fuzz::FuzzFolder().c_str(), 1);
        return fuzz::FuzzFolder();
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto parsed = journal::ParseJournal(bytes);
    Check(parsed.length <= size);
    size_t pending = 0;
    for (const auto& record : parsed.records) {
        const auto& file = record.file;
        // The length that the windows below must fit in. A decipher entry of size 12 leaves 0 and
        // passes; one of size 11 gives -1 and aborts.
        const int64_t dataLength =
            file.direction == journal::JournalDirection::Decipher ? file.size - 12 : file.size;
        Check(dataLength >= 0 && !file.path.empty() && file.path[0] == '/');
        // The top folder holds the path: recovery's walk starts there.
        const std::string& top = file.topFolder;
        Check(!top.empty() && top[0] == '/' && journal::TopFolderOf(file) == top);
        // A shared prefix is not enough: with top "/a/b", the path "/a/bc" matches it but has 'c'
        // where the slash must be. The root is let through first, since in "/x" the character
        // after it already belongs to a name.
        Check(top == "/" ||
              (file.path.size() > top.size() && file.path.compare(0, top.size(), top) == 0 &&
               file.path[top.size()] == '/'));
        // Entries of a journal below version 2 must come out with fsid 0.
        Check(parsed.version >= 2 || file.fsid == 0);
        for (const auto& window : record.windows) {
            Check(window.offset >= 0 && window.offset % journal::kSectorSize == 0);
            Check(window.length > 0 && window.length <= journal::kWindowSize);
            Check(window.offset + static_cast<int64_t>(window.length) <= dataLength);
            // Rounded up, as a partial last sector has a checksum too: a window of kSectorSize + 1
            // bytes needs two.
            Check(window.sectorCrcs.size() ==
                  (window.length + journal::kSectorSize - 1) / journal::kSectorSize);
        }
        // Only entries not yet retired count, to be compared with what the idle scan hands out.
        pending += record.retired ? 0 : 1;
    }

    const std::string folder = journal::JournalFolder();
    const std::string path = folder + "0.qjl";
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the journal is complete on disk
    // before the scan opens it. Truncation removes what the previous input left.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(size));
    size_t seen = 0;
    journal::ForEachIdleJournal([&](journal::IdleJournal& idle) {
        for (const auto* record : idle.Pending()) {
            idle.Retire(record->file.id);
            ++seen;
        }
    });
    // The scan must offer exactly the entries that parsing the same bytes in memory found pending,
    // none lost and none added.
    Check(seen == pending);
    for (const auto& record : journal::ParseJournal(ReadAll(path)).records) {
        Check(record.retired);
    }
    return 0;
}
