#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "journal/SectorCrc.h"

namespace quenzel::journal {

// How much of a file is recorded, flushed and then overwritten at a time.
constexpr size_t kWindowSize = 8 * 1024 * 1024;
// What a stored path may hold; an entry's path is also one open() takes, so a
// transform refuses a longer one (see kMaxOpenPath).
constexpr size_t kMaxPathLength = 4096;
// The longest path open() takes: PATH_MAX counts the terminating zero.
constexpr size_t kMaxOpenPath = 4095;
constexpr size_t kHeaderSize = 24;

enum class JournalDirection : uint8_t { Encipher = 0, Decipher = 1 };

// How many bytes an enciphered file ends in after its data: the journal keeps
// them whole, the transform knows what they mean.
constexpr size_t kTrailerBytes = 12;

// What a file was before a transform started changing it.
struct BegunFile {
    uint32_t id = 0;  // unique within its journal
    JournalDirection direction = JournalDirection::Encipher;
    uint64_t device = 0;
    uint64_t inode = 0;
    // The file system's own id (statfs f_fsid), which outlives a new device
    // number; 0 when unknown (journals of version 1), and then the device counts.
    uint64_t fsid = 0;
    int64_t size = 0;  // the whole file, trailer included
    std::array<uint8_t, 8> passwordTag{};
    std::array<uint8_t, kTrailerBytes> trailer{};  // the file's last bytes when deciphering
    std::string path;                              // absolute
    // Absolute, path's folder or one above it: below it recovery looks for the
    // file when it was moved or its folder renamed (a batch's top folder). Empty
    // when written: path's folder.
    std::string topFolder;
};

// The folder recovery looks below for file: its topFolder when that holds its
// path, else the folder of its path.
std::string TopFolderOf(const BegunFile& file);

// The bytes of the file that a transform overwrites: all of them but the trailer.
int64_t DataLength(const BegunFile& file);

// CRC-32C (see SectorCrc.h) of each sector of a stretch of the file before it was overwritten.
struct SectorWindow {
    int64_t offset = 0;  // a multiple of kSectorSize
    uint32_t length = 0;
    std::vector<uint32_t> sectorCrcs;  // ceil(length / kSectorSize); the last may be short
};

struct JournalRecord {
    BegunFile file;
    std::vector<SectorWindow> windows;
    bool retired = false;
};

// The version written; journals of version 1 (no file system id, no top
// folder) are still read.
constexpr uint32_t kJournalVersion = 2;

// The file header: magic, version, and a nonce that every entry's checksum
// covers, so that entries left over from an earlier use of the file never parse.
std::string EncodeHeader(uint64_t nonce, uint32_t version = kJournalVersion);
// version 1 leaves out the file system id and the top folder (tests write old
// journals with it).
void AppendBegun(std::string& out, uint64_t nonce, const BegunFile& file,
                 uint32_t version = kJournalVersion);
// Records the sector checksums of bytes[0, length), which sit at offset.
void AppendWindow(std::string& out, uint64_t nonce, uint32_t id, int64_t offset,
                  const uint8_t* bytes, size_t length);
void AppendRetired(std::string& out, uint64_t nonce, uint32_t id);

struct ParsedJournal {
    bool valid = false;  // the header was recognised
    uint32_t version = 0;
    // Our magic with a version or header this program does not know: a journal
    // of another version, kept for that version's recovery.
    bool foreign = false;
    uint64_t nonce = 0;
    size_t length = 0;                   // bytes up to the end of the last entry that stands
    std::vector<JournalRecord> records;  // in the order they were begun
};

// Reads a journal. Parsing stops at the first entry that is cut short, fails
// its checksum or breaks a rule (the tail a crash left half-written); what came
// before it stands. Never throws on any input.
ParsedJournal ParseJournal(std::string_view bytes);

}  // namespace quenzel::journal
