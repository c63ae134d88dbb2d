#include "safe/SafeContainer.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <optional>

#include <cstring>
#include <filesystem>
#include <functional>

#include "core/Errors.h"
#include "crypto/Zorvek.h"
#include "key/Key.h"
#include "platform/File.h"
#include "safe/BZip2Errors.h"
#include "safe/BZip2Threads.h"
#include "safe/Safe.h"
#include "safe/SlotBuffer.h"
#include "settings/Settings.h"
#include "support/FaultyIo.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

// The key a front end would hold: each test sets it and lets it go.
std::optional<key::Key> heldKey;

using safe::SafeField;

constexpr size_t kSlot = safe::kSafeRecordSize;

struct Container {
    Bytes tag;
    int32_t slots = 0;
    int32_t length = 0;
    Bytes payload;  // deciphered
    Bytes records;  // decompressed
};

int32_t Int32At(const Bytes& bytes, size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void PutInt32At(Bytes& bytes, size_t offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

// Reads a container the way docs/format.md tells an outsider to, with plain libbz2.
Container Decode(const Bytes& file) {
    Container c;
    c.tag.assign(file.begin(), file.begin() + 8);
    c.slots = Int32At(file, 8);
    if (c.slots == 0) {
        return c;
    }
    c.length = Int32At(file, 12);
    c.payload.assign(file.begin() + 16, file.end());
    const auto& key = *heldKey;
    auto g = crypto::TZORVEK::CreateFromKey(key.KeyBlock().data(), 64, true, 4096);
    g.Rekey(key.IvMask().data(), 64);
    g.XorBytes(c.payload.data(), static_cast<int64_t>(c.payload.size()));
    c.records.resize(static_cast<size_t>(c.slots) * kSlot + 1);
    unsigned size = static_cast<unsigned>(c.records.size());
    const int result = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(c.records.data()), &size,
                                                  reinterpret_cast<char*>(c.payload.data()),
                                                  static_cast<unsigned>(c.payload.size()), 0, 0);
    EXPECT_EQ(result, BZ_OK);
    c.records.resize(size);
    return c;
}

// A container around a deciphered payload, enciphered as the program does it.
Bytes Encode(int32_t slots, Bytes payload) {
    const auto& key = *heldKey;
    auto g = crypto::TZORVEK::CreateFromKey(key.KeyBlock().data(), 64, true, 4096);
    g.Rekey(key.IvMask().data(), 64);
    g.XorBytes(payload.data(), static_cast<int64_t>(payload.size()));
    Bytes file(key.PasswordTag().begin(), key.PasswordTag().end());
    file.resize(16);
    PutInt32At(file, 8, slots);
    PutInt32At(file, 12, static_cast<int32_t>(payload.size()));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

Bytes Compressed(const Bytes& plain) {
    Bytes out(plain.size() + 1024);
    unsigned size = static_cast<unsigned>(out.size());
    EXPECT_EQ(
        BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                 const_cast<char*>(reinterpret_cast<const char*>(plain.data())),
                                 static_cast<unsigned>(plain.size()), 9, 0, 0),
        BZ_OK);
    out.resize(size);
    return out;
}

Bytes Joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class SafeContainerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        homeEnv.emplace("QUENZEL_HOME", dir.Path());
        key::SetKeyFrom(heldKey, "s3cret");
    }
    void TearDown() override {
        io.reset();
        heldKey.reset();
    }

    void Save() {
        RecordingFeedback feedback;
        held.Save(*heldKey, feedback);
    }
    void Load() {
        RecordingFeedback feedback;
        held.Load(*heldKey, feedback);
    }
    // Every slot in the stored layout, as the records give them back.
    Bytes Slots() const {
        Bytes bytes;
        safe::SlotBuffer slot;
        for (const safe::HeldRecord record : held.Records()) {
            safe::RestoreRecord(record, *slot);
            bytes.insert(bytes.end(), slot.Bytes(), slot.Bytes() + kSlot);
        }
        return bytes;
    }
    // A slot in use with the title, as edit leaves it.
    void Add(const std::string& title, const std::function<void(safe::SafeRecord&)>& edit = {}) {
        safe::SlotBuffer slot;
        slot->InUse = 1;
        safe::WriteField(*slot, SafeField::Title, title);
        if (edit) {
            edit(*slot);
        }
        held.AppendSlot(*slot);
    }
    void AddFree(uint8_t fill = 0) {
        safe::SlotBuffer slot;
        std::memset(slot.Bytes(), fill, kSlot);
        held.AppendSlot(*slot);
    }
    // Records in use, a free slot full of leftovers, a deleted slot, a full note.
    void FillSample() {
        Add("Mail", [](safe::SafeRecord& mail) {
            safe::WriteField(mail, SafeField::Login, "me@example.org");
            safe::WriteField(mail, SafeField::Password, "p4ss\xE9");
            const Bytes note = RandomBytes(2000, 3);
            safe::WriteField(mail, SafeField::OtherInfo, std::string(note.begin(), note.end()));
            safe::WriteCreated(mail, 45000.5);
        });
        {
            safe::SlotBuffer leftover;
            const Bytes junk = RandomBytes(kSlot, 4);
            std::memcpy(leftover.Bytes(), junk.data(), kSlot);
            leftover->InUse = 7;
            held.AppendSlot(*leftover);
        }
        Add("deleted");
        held.Delete("deleted");
        Add("Bank", [](safe::SafeRecord& bank) {
            safe::WriteField(bank, SafeField::OtherInfo, std::string(65536, 'n'));
        });
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The loader let go of the file: it opens exclusively again.
    void ExpectFileClosed() const {
        EXPECT_NO_THROW(platform::File::OpenExclusive(path, platform::Access::ReadWrite));
    }

    TempDir dir;
    std::optional<FaultyIo> io;
    std::string path = dir.Path("safe.pak");
    std::string ini = dir.Path("options.ini");
    safe::Safe held{path};
    std::optional<ScopedEnv> homeEnv;
};

TEST_F(SafeContainerTest, EmptySafeIsTwelveBytesAndLeavesOptionsIniAlone) {
    Save();
    Bytes expected(heldKey->PasswordTag().begin(), heldKey->PasswordTag().end());
    expected.resize(12, 0);
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_FALSE(std::filesystem::exists(ini));

    // Not even read: a block size that would fail compression does not matter.
    WriteFile(ini, std::string("; mine\n[compressor]\nblocksize=0\n"));
    Save();
    EXPECT_EQ(ReadFile(path), expected);
    const Bytes after = ReadFile(ini);
    EXPECT_EQ(std::string(after.begin(), after.end()), "; mine\n[compressor]\nblocksize=0\n");

    Add("stale");
    Load();
    EXPECT_TRUE(held.Records().empty());
}

TEST_F(SafeContainerTest, OneFreeSlotSavesAsZerosAndFindsNothing) {
    AddFree();
    Save();
    const Container c = Decode(ReadFile(path));
    EXPECT_EQ(c.slots, 1);
    EXPECT_EQ(c.records, Bytes(kSlot, 0));
    Load();
    ASSERT_EQ(held.Records().size(), 1u);
    EXPECT_EQ(Slots(), Bytes(kSlot, 0));
    EXPECT_EQ(held.Find(""), std::nullopt);
}

TEST_F(SafeContainerTest, RoundTripKeepsEverySlotByteForByte) {
    FillSample();
    const Bytes slots = Slots();
    Save();
    const Bytes first = ReadFile(path);

    // The file is what docs/format.md describes.
    const Container c = Decode(first);
    EXPECT_TRUE(std::equal(c.tag.begin(), c.tag.end(), heldKey->PasswordTag().begin()));
    EXPECT_EQ(c.slots, 4);
    EXPECT_EQ(static_cast<size_t>(c.length), first.size() - 16);
    EXPECT_EQ(std::string(c.payload.begin(), c.payload.begin() + 4), "BZh9");
    EXPECT_EQ(c.records, slots);

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    held.Clear();
    Load();
    EXPECT_EQ(Slots(), slots);
    EXPECT_EQ(safe::ReadCreated(held.Records()[*held.Find("Mail")]), 45000.5);

    Save();
    EXPECT_EQ(ReadFile(path), first) << "two saves of the same safe differ";
    // A save writes no setting: options.ini is not created.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"safe.pak"}));
}

TEST_F(SafeContainerTest, BlockSizeComesFromOptionsIniWhichTheSaveLeavesAlone) {
    const Bytes sample = RandomBytes(150000, 9);
    Add("random", [&sample](safe::SafeRecord& record) {
        std::memcpy(record.OtherInfo, sample.data(), sizeof record.OtherInfo);
        std::memcpy(record.Description, sample.data() + 70000, sizeof record.Description);
    });
    for (int i = 0; i < 3; ++i) {
        Add("copy " + std::to_string(i),
            [i](safe::SafeRecord& record) { record.Password[0] = static_cast<uint8_t>(i); });
    }
    const Bytes slots = Slots();

    struct Case {
        std::optional<std::string> file;  // options.ini's content; nullopt: none
        char blockDigit;
        std::string refused;  // the line naming a value out of range; empty: none
    };
    const Case cases[] = {
        {std::nullopt, '9', ""},
        {"[compressor]\nblocksize=1\n", '1', ""},
        {"[compressor]\nblocksize=9\n", '9', ""},
        {"[main]\ncharset=x\n", '9', ""},
        {"[compressor]\nblocksize=abc\n", '9',
         "blocksize=abc is not a block size from 1 to 9; 9 is used"},
        {"[compressor]\nblocksize=0\n", '9',
         "blocksize=0 is not a block size from 1 to 9; 9 is used"},
        {"[compressor]\nblocksize=10\n", '9',
         "blocksize=10 is not a block size from 1 to 9; 9 is used"},
    };
    std::map<char, Bytes> payloads;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.value_or("(no options.ini)"));
        std::filesystem::remove(ini);
        if (c.file) {
            WriteFile(ini, *c.file);
        }
        RecordingFeedback feedback;
        held.Save(*heldKey, feedback);
        const Container decoded = Decode(ReadFile(path));
        EXPECT_EQ(decoded.payload[3], c.blockDigit);
        EXPECT_EQ(decoded.records, slots);
        if (c.refused.empty()) {
            EXPECT_TRUE(feedback.log.empty());
        } else {
            EXPECT_EQ(feedback.log, std::vector<std::string>{ini + ": " + c.refused});
        }
        // Untouched, byte for byte, and not created when missing.
        ASSERT_EQ(std::filesystem::exists(ini), c.file.has_value());
        if (c.file) {
            const Bytes after = ReadFile(ini);
            EXPECT_EQ(std::string(after.begin(), after.end()), *c.file);
        }
        payloads[c.blockDigit] = decoded.payload;
        held.Clear();
        Load();
        EXPECT_EQ(Slots(), slots);
    }
    EXPECT_NE(payloads['1'], payloads['9']);
}

// Blocks compressed and decoded side by side give the file and the records that
// libbz2's stream alone gives; a damaged block still gives libbz2's error.
TEST_F(SafeContainerTest, ThreadsChangeNoByteOfTheFile) {
    WriteFile(ini, std::string("[compressor]\nblocksize=1\n"));
    FillSample();
    for (int i = 0; i < 4; ++i) {
        const Bytes note = RandomBytes(40000, static_cast<uint32_t>(20 + i));
        Add("note " + std::to_string(i), [&note](safe::SafeRecord& record) {
            std::memcpy(record.OtherInfo, note.data(), note.size());
        });
        AddFree();
    }
    const Bytes slots = Slots();
    std::map<int, Bytes> files;
    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        safe::SetBZip2Threads(threads);
        Save();
        files[threads] = ReadFile(path);
        held.Clear();
        Load();
        EXPECT_EQ(Slots(), slots);
    }
    EXPECT_EQ(files[2], files[1]);
    EXPECT_EQ(files[3], files[1]);
    EXPECT_EQ(Decode(files[1]).records, slots);

    Bytes damaged = files[1];
    damaged[damaged.size() / 2] ^= 0x10;
    WriteFile(path, damaged);
    for (int threads : {1, 2}) {
        safe::SetBZip2Threads(threads);
        try {
            Load();
            ADD_FAILURE() << "a damaged payload loaded";
        } catch (const safe::EBZDecompressionError& e) {
            EXPECT_STREQ(e.what(), "error -4");
        }
        EXPECT_EQ(Slots(), slots);
    }
    safe::SetBZip2Threads(0);
}

TEST_F(SafeContainerTest, StatusTextsAndOneMessagePumpBeforeTheFileIsTouched) {
    Add("x");
    RecordingFeedback saving;
    saving.onPump = [&] { EXPECT_FALSE(std::filesystem::exists(path)); };
    held.Save(*heldKey, saving);
    EXPECT_EQ(saving.statuses, (std::vector<std::string>{"Saving container...", "Safe was saved"}));
    EXPECT_EQ(saving.pumps, 1);

    RecordingFeedback loading;
    loading.onPump = [&] { EXPECT_EQ(held.Records().size(), 1u); };
    held.Load(*heldKey, loading);
    EXPECT_EQ(loading.statuses,
              (std::vector<std::string>{"Loading container...", "Safe was loaded"}));
    EXPECT_EQ(loading.pumps, 1);
}

TEST_F(SafeContainerTest, AlteredPayloadWithIntactTagGivesTheBzip2Error) {
    FillSample();
    Save();
    Bytes file = ReadFile(path);
    file[16 + (file.size() - 16) / 2] ^= 0x10;
    WriteFile(path, file);
    EXPECT_TRUE(safe::SafeTagMatches(*heldKey, path));
    const Bytes before = Slots();
    try {
        Load();
        FAIL() << "a damaged payload loaded";
    } catch (const safe::EBZDecompressionError& e) {
        EXPECT_STREQ(e.what(), "error -4");
    }
    EXPECT_EQ(Slots(), before);  // what was open stays as it was
    ExpectFileClosed();
}

TEST_F(SafeContainerTest, LoaderRefusesWhatTheFileCannotHold) {
    // Two records: a payload that decompresses to 2 × 84,745 bytes.
    Add("one");
    Add("two");
    Save();
    const Bytes good = ReadFile(path);
    held.Clear();
    Save();
    const Bytes empty = ReadFile(path);

    auto with = [](Bytes bytes, size_t offset, int32_t value) {
        PutInt32At(bytes, offset, value);
        return bytes;
    };
    auto head = [](const Bytes& bytes, size_t count) {
        return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count));
    };
    auto plus = [](Bytes bytes) {
        bytes.push_back(0);
        return bytes;
    };
    const int32_t length = Int32At(good, 12);
    const Bytes stream = Decode(good).payload;
    const std::pair<const char*, Bytes> cases[] = {
        {"no bytes", {}},
        {"the tag alone", head(good, 8)},
        {"eleven bytes", head(good, 11)},
        {"a negative N", with(good, 8, -1)},
        {"N above 25,340", with(good, 8, 25341)},
        {"N at its bound without a length", head(with(good, 8, 25340), 12)},
        {"N without a length", head(good, 14)},
        {"a negative L", with(good, 12, -5)},
        {"L beyond the file", with(good, 12, length + 1)},
        {"a payload cut short", head(good, good.size() - 1)},
        {"bytes after the payload", plus(good)},
        {"bytes after an empty safe", plus(empty)},
        {"more records than N", with(good, 8, 1)},
        {"a byte after the stream in the payload", Encode(2, Joined(stream, {0}))},
        {"a second stream in the payload", Encode(2, Joined(stream, Compressed(Bytes(10, 1))))},
        {"bytes after a stream shorter than N slots",
         Encode(3, Joined(stream, RandomBytes(70000)))},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        WriteFile(path, bytes);
        Add("stale");
        const Bytes before = Slots();
        try {
            Load();
            ADD_FAILURE() << "loaded";
        } catch (const safe::ESafeFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        // A failed load leaves the open records as they were.
        EXPECT_EQ(Slots(), before);
        ExpectFileClosed();
    }
    // The stream itself, re-enciphered whole, still loads.
    WriteFile(path, Encode(2, stream));
    Load();
    EXPECT_EQ(held.Records().size(), 2u);

    // Fewer records than N: the slots the data does not reach are free and zero,
    // even where the block of the records loaded before is reused.
    for (int i = 0; i < 3; ++i) {
        AddFree(0x77);
    }
    WriteFile(path, with(good, 8, 3));
    Load();
    ASSERT_EQ(held.Records().size(), 3u);
    EXPECT_EQ(safe::ReadField(held.Records()[1], SafeField::Title), "two");
    const Bytes slots = Slots();
    EXPECT_EQ(Bytes(slots.begin() + 2 * kSlot, slots.end()), Bytes(kSlot, 0));
}

TEST_F(SafeContainerTest, TagTestTakesMissingBytesAsZero) {
    heldKey.emplace(key::KeyMaterial{heldKey->KeyBlock(),
                                     heldKey->IvMask(),
                                     {0x11, 0x22, 0x33, 0, 0, 0, 0, 0},
                                     heldKey->FileGeneratorBase()});
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {"\x11\x22", false},
        {"\x11\x22\x33", true},
        {std::string("\x11\x22\x33\0\0\0\0", 7), true},
        {std::string("\x11\x22\x33\0\0\0\0\x01", 8), false},
        {std::string("\x11\x22\x33\0\0\0\0\0\0\0\0\0", 12), true},
        {"\x11\x22\x34", false},
    };
    for (const auto& [content, matches] : cases) {
        WriteFile(path, content);
        EXPECT_EQ(safe::SafeTagMatches(*heldKey, path), matches) << content.size();
    }
    ExpectFileClosed();
    EXPECT_THROW(safe::SafeTagMatches(*heldKey, dir.Path("missing.pak")), core::EFileError);
}

TEST_F(SafeContainerTest, ASaveThatFailsPartWayLeavesThePreviousFile) {
    FillSample();
    Save();
    const Bytes saved = ReadFile(path);
    Add("new record");

    io.emplace().FailAfterBytes(20);
    try {
        Save();
        ADD_FAILURE() << "saved";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    io.reset();
    EXPECT_EQ(ReadFile(path), saved);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"safe.pak"}));

    // options.ini is not written by a save, so one that cannot be written stops nothing.
    std::filesystem::create_directory(ini);
    Save();
    Load();
    EXPECT_NE(held.Find("new record"), std::nullopt);
}

}  // namespace
}  // namespace quenzel::testing
