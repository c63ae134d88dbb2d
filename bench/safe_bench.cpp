// Saving and loading a safe of 1,000 records against libbz2 alone on the same
// 84,745,000 bytes at the same block size, and the peak memory of a load.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Feedback.h"
#include "core/NullFeedback.h"
#include "core/ProcessPaths.h"
#include "settings/Settings.h"
#include "key/Key.h"
#include "platform/ReplaceFile.h"
#include "safe/CsvExport.h"
#include "safe/CsvImport.h"
#include "safe/SafeContainer.h"
#include "safe/SafeRecords.h"

namespace {

// The key a front end would hold: each test sets it and lets it go.
std::optional<quenzel::key::Key> heldKey;

using namespace quenzel;

constexpr int kRecords = 1000;
constexpr int kBlockSize = 9;
constexpr size_t kSlotArea = kRecords * safe::kSafeRecordSize;

using quenzel::core::NullFeedback;

std::string Printable(std::mt19937& rng, size_t length) {
    static const char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-_!@#";
    std::string text(length, ' ');
    for (auto& c : text) {
        c = kChars[rng() % (sizeof kChars - 1)];
    }
    return text;
}

// Titles, logins, passwords and short notes filled; the rest zero, as real records are.
struct BenchSafe {
    BenchSafe() {
        folder = (std::filesystem::temp_directory_path() /
                  ("quenzel-bench-safe-" + std::to_string(getpid())))
                     .string();
        std::filesystem::create_directories(folder);
        core::ExeDir() = folder + "/";
        std::ofstream(folder + "/options.ini") << "[compressor]\nblocksize=" << kBlockSize << "\n";
        path = folder + "/safe.pak";
        quenzel::key::SetKeyFrom(heldKey, "bench");
        safe::ClearSafe();
        std::mt19937 rng(42);
        for (int i = 0; i < kRecords; ++i) {
            auto& record = safe::SafeRecords().AppendZero();
            record.InUse = 1;
            safe::WriteField(record, safe::SafeField::Title, "Account " + std::to_string(i));
            safe::WriteField(record, safe::SafeField::Login, Printable(rng, 12));
            safe::WriteField(record, safe::SafeField::Password, Printable(rng, 16));
            safe::WriteField(record, safe::SafeField::OtherInfo, Printable(rng, 80));
            safe::WriteCreated(record, 45000.0 + i / 1440.0);
        }
        auto bytes = safe::SafeRecords().Bytes();
        slots.assign(bytes.begin(), bytes.end());
        NullFeedback feedback;
        safe::SaveSafe(*heldKey, path, feedback);
        char* out = nullptr;
        unsigned size = static_cast<unsigned>(slots.size() / 100 + 600 + slots.size() / 50);
        compressed.resize(size);
        out = reinterpret_cast<char*>(compressed.data());
        BZ2_bzBuffToBuffCompress(out, &size, reinterpret_cast<char*>(slots.data()),
                                 static_cast<unsigned>(slots.size()), kBlockSize, 0, 0);
        compressed.resize(size);
    }
    ~BenchSafe() {
        safe::ClearSafe();
        heldKey.reset();
        std::filesystem::remove_all(folder);
    }

    std::string folder, path;
    std::vector<uint8_t> slots;
    std::vector<uint8_t> compressed;
};

BenchSafe& Safe() {
    static BenchSafe safe;
    return safe;
}

// kB of a "VmRSS:"-like line of /proc/self/status.
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(std::string(key).size()));
        }
    }
    return -1;
}

void BM_SaveSafe1000(benchmark::State& state) {
    auto& safe = Safe();
    NullFeedback feedback;
    for (auto _ : state) {
        safe::SaveSafe(*heldKey, safe.path, feedback);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSlotArea));
}
BENCHMARK(BM_SaveSafe1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// What a save spends on making its two files durable (written, flushed, renamed,
// folder flushed): options.ini and a file the size of the container.
void BM_DurableWrites(benchmark::State& state) {
    auto& safe = Safe();
    settings::Settings settings = settings::Settings::InAppFolder();
    const std::string bytes(std::filesystem::file_size(safe.path), 'x');
    const std::string path = safe.folder + "/durable.bin";
    for (auto _ : state) {
        settings.WriteInteger("compressor", "blocksize", kBlockSize);
        platform::ReplaceFileAtomically(path, bytes, 0600);
    }
}
BENCHMARK(BM_DurableWrites)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Bzip2Compress(benchmark::State& state) {
    auto& safe = Safe();
    std::vector<char> out(safe.slots.size() / 100 + 600 + safe.slots.size() / 50);
    for (auto _ : state) {
        unsigned size = static_cast<unsigned>(out.size());
        BZ2_bzBuffToBuffCompress(out.data(), &size, reinterpret_cast<char*>(safe.slots.data()),
                                 static_cast<unsigned>(safe.slots.size()), kBlockSize, 0, 0);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSlotArea));
}
BENCHMARK(BM_Bzip2Compress)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each load replaces the records of the one before, zeroing them, as opening the
// safe again in the window does.
void BM_LoadSafe1000(benchmark::State& state) {
    auto& safe = Safe();
    NullFeedback feedback;
    for (auto _ : state) {
        safe::LoadSafe(*heldKey, safe.path, feedback);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSlotArea));

    // Peak memory of one load from an empty safe, over what the process held before.
    safe::ClearSafe();
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS:");
    safe::LoadSafe(*heldKey, safe.path, feedback);
    const long peak = StatusKb("VmHWM:");
    state.counters["peak_MiB"] = static_cast<double>(peak - before) / 1024.0;
    state.counters["slots_MiB"] = static_cast<double>(kSlotArea) / 1048576.0;
    state.counters["payload_KiB"] =
        static_cast<double>(std::filesystem::file_size(safe.path)) / 1024.0;
}
BENCHMARK(BM_LoadSafe1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first load of a process: no block of slots to reuse.
void BM_LoadSafe1000FromEmpty(benchmark::State& state) {
    auto& safe = Safe();
    NullFeedback feedback;
    for (auto _ : state) {
        state.PauseTiming();
        safe::ClearSafe();
        state.ResumeTiming();
        safe::LoadSafe(*heldKey, safe.path, feedback);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSlotArea));
}
BENCHMARK(BM_LoadSafe1000FromEmpty)->Unit(benchmark::kMillisecond)->Iterations(5);

// A decompressor needs somewhere to put the bytes: a fresh buffer each time.
void BM_Bzip2Decompress(benchmark::State& state) {
    auto& safe = Safe();
    for (auto _ : state) {
        std::unique_ptr<char[]> out(new char[kSlotArea]);
        unsigned size = static_cast<unsigned>(kSlotArea);
        BZ2_bzBuffToBuffDecompress(out.get(), &size,
                                   reinterpret_cast<char*>(safe.compressed.data()),
                                   static_cast<unsigned>(safe.compressed.size()), 0, 0);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSlotArea));
}
BENCHMARK(BM_Bzip2Decompress)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// A browser's export of 10,000 logins into an empty safe: parsing, mapping and
// the records' code page, without the save.
void BM_ImportCsv10000(benchmark::State& state) {
    std::mt19937 rng(7);
    std::string csv = "name,url,username,password,note\n";
    for (int i = 0; i < 10000; ++i) {
        csv += "\"Site " + std::to_string(i) + "\",https://site" + std::to_string(i) +
               ".example/login," + Printable(rng, 12) + "," + Printable(rng, 20) + ",\"" +
               Printable(rng, 60) + "\"\n";
    }
    for (auto _ : state) {
        safe::SafeRecordArray records;
        const auto summary = safe::ImportCsv(csv, records, 45000.0);
        benchmark::DoNotOptimize(summary.imported);
        state.PauseTiming();
        records.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ImportCsv10000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
