// The fuzzers' seed corpora, run through the real loaders in every test run.
#include <gtest/gtest.h>

#include <optional>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>

#include "core/Errors.h"
#include "key/Key.h"
#include "safe/BZip2Errors.h"
#include "safe/Csv.h"
#include "safe/CsvImport.h"
#include "safe/Safe.h"
#include "safe/SafeContainer.h"
#include "settings/Settings.h"
#include "support/RecordingFeedback.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

// The key a front end would hold: each test sets it and lets it go.
std::optional<key::Key> heldKey;

std::vector<std::filesystem::path> Corpus(const std::string& name) {
    const char* source = std::getenv("QUENZEL_SOURCE_DIR");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(source ? source : ".") / "fuzz" / "corpus" / name)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// safe-clear/ holds containers whose payload is not enciphered yet: the fuzzer
// that mutates the bzip2 stream enciphers it before the loader sees the file.
TEST(FuzzCorpus, EverySafeSeedLoadsOrIsRefusedCleanly) {
    TempDir dir;
    const ScopedEnv home("QUENZEL_HOME", dir.Path());
    key::SetKeyFrom(heldKey, "fuzz");
    for (const std::string corpus : {"safe", "safe-clear"}) {
        int loaded = 0, refused = 0;
        for (const auto& file : Corpus(corpus)) {
            SCOPED_TRACE(corpus + "/" + file.filename().string());
            Bytes bytes = ReadFile(file.string());
            if (corpus == "safe-clear" && bytes.size() > safe::kHeaderSize) {
                safe::CipherSafePayload(*heldKey, std::span(bytes).subspan(safe::kHeaderSize));
            }
            const std::string path = dir.Path("safe.pak");
            WriteFile(path, bytes);
            RecordingFeedback feedback;
            safe::Safe held(path);
            try {
                held.Load(*heldKey, feedback);
                ++loaded;
                int32_t slots;
                ASSERT_GE(bytes.size(), 12u);
                std::memcpy(&slots, bytes.data() + 8, 4);
                EXPECT_EQ(held.Records().size(), static_cast<size_t>(slots));
            } catch (const safe::ESafeFormatError&) {
                ++refused;
                EXPECT_TRUE(held.Records().empty());
            } catch (const safe::EBZip2Error&) {
                ++refused;
                EXPECT_TRUE(held.Records().empty());
            }
        }
        EXPECT_GT(loaded, 0) << corpus;
        EXPECT_GT(refused, 0) << corpus;
    }
    heldKey.reset();
}

TEST(FuzzCorpus, EveryOptionsSeedReadsAndTakesAWrite) {
    TempDir dir;
    int files = 0;
    for (const auto& file : Corpus("options")) {
        SCOPED_TRACE(file.filename().string());
        ++files;
        const std::string copy = dir.Path("options.ini");
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        settings::Settings settings(copy);
        (void)settings.ReadString("main", "charset");
        (void)settings.ReadInteger("wiper", "file-wipe-steps", 3);
        (void)settings.ReadInteger("compressor", "blocksize", 9);
        settings.WriteInteger("compressor", "blocksize", 7);
        EXPECT_EQ(settings.ReadInteger("compressor", "blocksize", -1), 7);
    }
    EXPECT_GT(files, 0);
}

// As the CSV fuzzer checks each input: refused whole and adding nothing, or
// taken, and the same file again adds nothing.
TEST(FuzzCorpus, EveryCsvSeedImportsOrIsRefusedCleanly) {
    int taken = 0, refused = 0;
    for (const auto& file : Corpus("csv")) {
        SCOPED_TRACE(file.filename().string());
        const Bytes bytes = ReadFile(file.string());
        const std::string text(bytes.begin(), bytes.end());
        safe::RecordStore records;
        try {
            const auto first = safe::ImportCsv(text, records, 0);
            ++taken;
            EXPECT_EQ(records.size(), first.imported);
            EXPECT_EQ(safe::ImportCsv(text, records, 0).imported, 0u);
        } catch (const safe::ECsvError&) {
            ++refused;
            EXPECT_TRUE(records.empty());
        }
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace quenzel::testing
