/*
 * Builds journals in memory with EncodeHeader and the Append functions, reads them back with
 * ParseJournal, and checks that reading stops at the first entry that cannot be accepted. A
 * journal is a header followed by entries, and one nonce ties them together: the same value is
 * given to the header and to the entries after it. A file has to be begun before a window or a
 * retirement may name its id. Several tests compare the parsed length with the bytes written,
 * because that shows exactly where reading ended. The rest cover the sector checksums that windows
 * carry and the stored fuzz seeds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "journal/JournalFormat.h"
#include "journal/SectorCrc.h"

namespace quenzel::journal {
namespace {

constexpr uint64_t kNonce = 0x0123456789ABCDEFull;

// Inode and file system id are derived from the id, so a test can tell whose fields it read back:
// id 1 gives inode 1001. For a file to be deciphered the size includes the twelve trailer bytes,
// so its data is size - 12.
BegunFile File(uint32_t id, JournalDirection direction, int64_t size, std::string path) {
    BegunFile file;
    file.id = id;
    file.direction = direction;
    file.device = 2049;
    file.inode = 1000 + id;
    file.size = size;
    file.passwordTag = {1, 2, 3, 4, 5, 6, 7, 8};
    file.trailer = {9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 3, 4};
    file.fsid = 0x5027E528C74BC68Bull + id;
    file.path = std::move(path);
    file.topFolder = "/data";
    return file;
}

// i * 31 alone repeats every 256 bytes and would make all full sectors equal. The i / 7 term
// breaks that: byte 0 is 0, while byte 512 is 73, so a checksum stored for the wrong sector is
// noticed.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 31 + i / 7);
    }
    return bytes;
}

// Two files: one deciphered in two windows (the last sector short), one
// enciphered and retired; then a third begun with no window yet.
std::string ThreeFiles() {
    const auto content = Pattern(1300);
    std::string j = EncodeHeader(kNonce);
    // 1312 bytes less the trailer's 12 leave 1300 of data, which the windows of 1024 and 276 cover
    // exactly. Nothing is taken off for the enciphered file 2, so its one window spans all 600.
    AppendBegun(j, kNonce, File(1, JournalDirection::Decipher, 1312, "/data/a.bin"));
    AppendBegun(j, kNonce, File(2, JournalDirection::Encipher, 600, "/data/b"));
    AppendWindow(j, kNonce, 1, 0, content.data(), 1024);
    AppendWindow(j, kNonce, 2, 0, content.data(), 600);
    // Comes after a window of file 2, so the reader has to assign windows by file id and not by
    // their place in the journal.
    AppendWindow(j, kNonce, 1, 1024, content.data() + 1024, 276);
    AppendRetired(j, kNonce, 2);
    AppendBegun(j, kNonce, File(3, JournalDirection::Encipher, 0, "/data/empty"));
    return j;
}

TEST(JournalFormat, WhatIsWrittenReadsBack) {
    const auto content = Pattern(1300);
    const std::string j = ThreeFiles();
    const auto parsed = ParseJournal(j);
    ASSERT_TRUE(parsed.valid);
    // Equal only if every entry was accepted; a rejected one would leave the length short of the
    // end.
    EXPECT_EQ(parsed.length, j.size());
    ASSERT_EQ(parsed.records.size(), 3u);

    const auto& a = parsed.records[0];
    EXPECT_EQ(a.file.path, "/data/a.bin");
    EXPECT_EQ(a.file.direction, JournalDirection::Decipher);
    EXPECT_EQ(a.file.size, 1312);
    EXPECT_EQ(a.file.inode, 1001u);
    EXPECT_EQ(a.file.trailer[11], 4);
    EXPECT_EQ(a.file.fsid, 0x5027E528C74BC68Cull);
    EXPECT_EQ(a.file.topFolder, "/data");
    EXPECT_EQ(parsed.version, kJournalVersion);
    EXPECT_FALSE(a.retired);
    ASSERT_EQ(a.windows.size(), 2u);
    EXPECT_EQ(a.windows[1].offset, 1024);
    EXPECT_EQ(a.windows[1].length, 276u);
    // Every sector's checksum, the short last one over its own bytes only.
    std::vector<uint32_t> crcs;
    // The windows' checksums are joined in file order: two from the 1024-byte window and one from
    // the 276-byte window, three in all.
    for (const auto& w : a.windows) {
        crcs.insert(crcs.end(), w.sectorCrcs.begin(), w.sectorCrcs.end());
    }
    ASSERT_EQ(crcs.size(), 3u);
    EXPECT_EQ(crcs[0], SectorCrc(content.data(), 512));
    EXPECT_EQ(crcs[2], SectorCrc(content.data() + 1024, 276));
    EXPECT_NE(crcs[0], crcs[1]);

    EXPECT_TRUE(parsed.records[1].retired);
    EXPECT_FALSE(parsed.records[2].retired);
    EXPECT_TRUE(parsed.records[2].windows.empty());
}

// The top folder is the folder recovery looks below: one that holds the path,
// else the path's own folder. The previous version's journals, which have no
// file system id and no top folder, read with the id unknown and the path's
// folder as top.
TEST(JournalFormat, TopFolderAndFileSystemIdAcrossVersions) {
    struct Case {
        uint32_t version;
        const char* path;
        const char* top;      // as given to the writer
        const char* readTop;  // as read back
        bool fsidKept;
    };
    // "/dat" is a prefix of the text "/data/f" but not a folder above it, so comparing characters
    // alone is not enough; the match has to end at a "/". The root needs care too, as the folder
    // of "/f" is "/" and not an empty string.
    const Case cases[] = {
        {2, "/data/a/b/f", "/data", "/data", true},
        {2, "/data/f", "/", "/", true},
        {2, "/f", "", "/", true},
        {2, "/data/a/f", "", "/data/a", true},
        {2, "/data/f", "/dat", "/data", true},     // not a folder holding it
        {2, "/data/f", "/data/", "/data", true},   // spelled with a trailing "/"
        {2, "/data/f", "/data/f", "/data", true},  // the file itself
        {2, "/data/f", "data", "/data", true},     // relative
        {1, "/data/a/b/f", "/data", "/data/a/b", false},
        {1, "/f", "/", "/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.path + " " + c.top);
        BegunFile file = File(1, JournalDirection::Encipher, 600, c.path);
        file.topFolder = c.top;
        // The header and the begun entry have to be given the same version, because the header's
        // version tells the reader which fields to expect in the entry.
        std::string j = EncodeHeader(kNonce, c.version);
        AppendBegun(j, kNonce, file, c.version);
        AppendRetired(j, kNonce, 1);
        const auto parsed = ParseJournal(j);
        ASSERT_TRUE(parsed.valid);
        EXPECT_EQ(parsed.version, c.version);
        EXPECT_EQ(parsed.length, j.size());
        ASSERT_EQ(parsed.records.size(), 1u);
        const auto& read = parsed.records[0].file;
        EXPECT_EQ(read.path, c.path);
        EXPECT_EQ(read.topFolder, c.readTop);
        // Asking again for the top folder of a record already read must give the same answer, so a
        // settled value is not changed by a second pass.
        EXPECT_EQ(TopFolderOf(read), c.readTop);
        // 0 stands for an unknown file system id. Inode and size are kept in both versions.
        EXPECT_EQ(read.fsid, c.fsidKept ? file.fsid : 0u);
        EXPECT_EQ(read.inode, file.inode);
        EXPECT_EQ(read.size, 600);
        EXPECT_TRUE(parsed.records[0].retired);
    }
    // A version this program does not know is another version's journal.
    for (const uint32_t version : {0u, kJournalVersion + 1}) {
        // A bare header is enough here, since the version decides before any entry is looked at.
        // foreign tells such a journal apart from one that is merely damaged.
        const auto parsed = ParseJournal(EncodeHeader(kNonce, version));
        EXPECT_FALSE(parsed.valid);
        EXPECT_TRUE(parsed.foreign);
    }
}

// Every byte of a journal of each version changed in turn, and every cut of
// it: the parser never throws and never reads past what it was given.
TEST(JournalFormat, AnyDamageParsesWithoutThrowing) {
    for (const uint32_t version : {1u, kJournalVersion}) {
        std::string j = EncodeHeader(kNonce, version);
        AppendBegun(j, kNonce, File(1, JournalDirection::Decipher, 1312, "/data/a/b"), version);
        const auto content = Pattern(1300);
        AppendWindow(j, kNonce, 1, 0, content.data(), 1300);
        for (size_t at = 0; at < j.size(); ++at) {
            // The three masks change the lowest bit, the highest bit and all eight bits of the
            // byte.
            for (const uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
                std::string damaged = j;
                damaged[at] = static_cast<char>(damaged[at] ^ flip);
                ParsedJournal parsed;
                ASSERT_NO_THROW(parsed = ParseJournal(damaged)) << at;
                ASSERT_LE(parsed.length, damaged.size());
                // The first at bytes stop just before the changed one, so this parses an intact
                // journal cut short, starting from empty input.
                ASSERT_NO_THROW(ParseJournal(std::string_view(damaged).substr(0, at)));
            }
        }
    }
}

// The size is three full windows plus the 12 trailer bytes, so the loop ends at size - 12 and
// writes exactly three. All share the same content, which is why the last sector of the third can
// be checked against the end of the one buffer.
TEST(JournalFormat, FullWindowsOfALargeFileReadBack) {
    const auto content = Pattern(kWindowSize);
    const int64_t size = 3 * static_cast<int64_t>(kWindowSize) + 12;
    std::string j = EncodeHeader(kNonce);
    AppendBegun(j, kNonce, File(1, JournalDirection::Decipher, size, "/data/large"));
    for (int64_t at = 0; at < size - 12; at += kWindowSize) {
        AppendWindow(j, kNonce, 1, at, content.data(), kWindowSize);
    }
    const auto parsed = ParseJournal(j);
    ASSERT_EQ(parsed.records.size(), 1u);
    ASSERT_EQ(parsed.records[0].windows.size(), 3u);
    EXPECT_EQ(parsed.records[0].windows[2].offset, 2 * static_cast<int64_t>(kWindowSize));
    EXPECT_EQ(parsed.records[0].windows[2].sectorCrcs.back(),
              SectorCrc(content.data() + kWindowSize - kSectorSize, kSectorSize));
}

// A crash can cut the journal anywhere: what is read is always what had been
// written up to some entry, never a half entry.
TEST(JournalFormat, ACutJournalReadsAsAnEarlierOne) {
    const std::string j = ThreeFiles();
    size_t lastRecords = 0;
    size_t lastLength = 0;
    // The bound is inclusive, so the last round parses the uncut journal and leaves three records
    // for the check after the loop.
    for (size_t cut = 0; cut <= j.size(); ++cut) {
        const auto parsed = ParseJournal(std::string_view(j).substr(0, cut));
        // A header cut short is no journal, while a complete header with nothing after it is a
        // valid, empty one.
        ASSERT_EQ(parsed.valid, cut >= kHeaderSize) << cut;
        ASSERT_LE(parsed.length, cut);
        // One more byte can complete an entry but cannot undo an earlier one, so neither the
        // length nor the record count may fall as the cut moves on.
        ASSERT_GE(parsed.length, lastLength);
        ASSERT_GE(parsed.records.size(), lastRecords);
        // The accepted length has to be a journal in its own right: parsing just that prefix gives
        // the same number of records.
        const auto whole = ParseJournal(std::string_view(j).substr(0, parsed.length));
        ASSERT_EQ(whole.records.size(), parsed.records.size());
        lastRecords = parsed.records.size();
        lastLength = parsed.length;
    }
    EXPECT_EQ(lastRecords, 3u);
}

TEST(JournalFormat, LeftoversOfAnEarlierUseAreNotRead) {
    const std::string earlier = ThreeFiles();
    // The new journal has to be shorter than the earlier one, or no old bytes would remain behind
    // it. Those bytes still carry the old nonce, so reading has to end at now.size().
    std::string now = EncodeHeader(kNonce + 1);
    AppendBegun(now, kNonce + 1, File(1, JournalDirection::Encipher, 10, "/data/new"));
    // The new journal written over the start of an old one whose truncation was lost.
    std::string disk = now + earlier.substr(now.size());
    const auto parsed = ParseJournal(disk);
    ASSERT_EQ(parsed.records.size(), 1u);
    EXPECT_EQ(parsed.records[0].file.path, "/data/new");
    EXPECT_EQ(parsed.length, now.size());
}

TEST(JournalFormat, AnEntryThatBreaksARuleEndsTheJournal) {
    const auto content = Pattern(1024);
    struct Case {
        const char* what;
        std::function<void(std::string&)> append;
    };
    // Each case breaks one rule against a journal that holds only file 1 with 1024 bytes of data.
    // A window at 512 of 1024 bytes ends at 1536, past the data; one at 100 lies within the data
    // but does not start on a multiple of 512.
    const std::vector<Case> cases = {
        {"window beyond the data",
         [&](std::string& j) { AppendWindow(j, kNonce, 1, 512, content.data(), 1024); }},
        {"window not on a sector",
         [&](std::string& j) { AppendWindow(j, kNonce, 1, 100, content.data(), 10); }},
        {"window of an unknown file",
         [&](std::string& j) { AppendWindow(j, kNonce, 7, 0, content.data(), 512); }},
        {"the same file begun twice",
         [](std::string& j) {
             AppendBegun(j, kNonce, File(1, JournalDirection::Encipher, 5, "/x"));
         }},
        {"a relative path",
         [](std::string& j) {
             AppendBegun(j, kNonce, File(2, JournalDirection::Encipher, 5, "x/y"));
         }},
        {"deciphering a file shorter than its trailer",
         [](std::string& j) {
             // One byte less than the twelve a trailer takes, so the data size would be negative.
             AppendBegun(j, kNonce, File(2, JournalDirection::Decipher, 11, "/x"));
         }},
        {"retiring an unknown file", [](std::string& j) { AppendRetired(j, kNonce, 9); }},
        {"another nonce", [](std::string& j) { AppendRetired(j, kNonce + 1, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string j = EncodeHeader(kNonce);
        AppendBegun(j, kNonce, File(1, JournalDirection::Encipher, 1024, "/data/f"));
        const size_t good = j.size();
        c.append(j);
        AppendRetired(j, kNonce, 1);  // after the bad entry: never read
        const auto parsed = ParseJournal(j);
        EXPECT_EQ(parsed.length, good);
        ASSERT_EQ(parsed.records.size(), 1u);
        // The retirement after the bad entry is valid by itself, so a reader that skipped bad
        // entries and went on would show the file as retired.
        EXPECT_FALSE(parsed.records[0].retired);
        EXPECT_TRUE(parsed.records[0].windows.empty());
    }
}

// The iSCSI check values, and every length around the four-sectors-at-once path.
TEST(JournalFormat, SectorChecksumsAreCrc32c) {
    const std::string digits = "123456789";
    EXPECT_EQ(SectorCrc(reinterpret_cast<const uint8_t*>(digits.data()), 9), 0xE3069283u);
    std::vector<uint8_t> zeros(32, 0), ones(32, 0xFF), rising(32);
    for (int i = 0; i < 32; ++i) {
        rising[i] = static_cast<uint8_t>(i);
    }
    EXPECT_EQ(SectorCrc(zeros.data(), 32), 0x8A9136AAu);
    EXPECT_EQ(SectorCrc(ones.data(), 32), 0x62A8AB43u);
    EXPECT_EQ(SectorCrc(rising.data(), 32), 0x46DD794Eu);

    // 4708 bytes: nine full sectors and a short one of 100, so the longest case runs past two
    // groups of four.
    const auto bytes = Pattern(9 * kSectorSize + 100);
    for (size_t length : {size_t{1}, size_t{511}, size_t{512}, size_t{2049}, 4 * kSectorSize,
                          5 * kSectorSize - 3, bytes.size()}) {
        SCOPED_TRACE(length);
        // Rounds up so that a short last sector gets its own checksum: 2049 bytes give (2049 +
        // 511) / 512 = 5, the fifth over a single byte.
        std::vector<uint32_t> crcs((length + kSectorSize - 1) / kSectorSize);
        SectorCrcs(bytes.data(), length, crcs.data());
        for (size_t i = 0; i < crcs.size(); ++i) {
            const size_t at = i * kSectorSize;
            EXPECT_EQ(crcs[i], SectorCrc(bytes.data() + at, std::min(kSectorSize, length - at)));
        }
    }
}

// Binary mode keeps the bytes as stored. A file that cannot be opened yields an empty string, not
// an error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fuzzer's seeds, through the loader in every test run.
TEST(JournalFormat, FuzzSeedsParse) {
    // Without the variable the corpus is looked for below the current folder. A missing folder
    // makes directory_iterator throw, which fails the test.
    const char* source = std::getenv("QUENZEL_SOURCE_DIR");
    int records = 0;
    int newest = 0;  // of the version written now
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(source ? source : ".") / "fuzz" / "corpus" / "journal")) {
        const std::string bytes = ReadAll(entry.path());
        const auto parsed = ParseJournal(bytes);
        EXPECT_LE(parsed.length, bytes.size());
        records += static_cast<int>(parsed.records.size());
        newest += parsed.version == kJournalVersion ? static_cast<int>(parsed.records.size()) : 0;
    }
    // These minimums catch seeds that no longer parse: a rejected seed raises no error by itself,
    // it only adds no records. The second count needs seeds in the current version, so older ones
    // alone do not pass.
    EXPECT_GE(records, 4);
    EXPECT_GE(newest, 3);
}

}  // namespace
}  // namespace quenzel::journal
