#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "batch/BatchOptions.h"
#include "core/Feedback.h"
#include "core/NullFeedback.h"
#include "crypto/Zorvek.h"
#include "encipher/FolderBatch.h"
#include "encipher/Transform.h"
#include "journal/Journal.h"
#include "key/Key.h"

namespace {

// The key a front end would hold: each test sets it and lets it go.
std::optional<quenzel::key::Key> heldKey;

using namespace quenzel;

using core::NullFeedback;

// A folder of files to work on, beside an app folder of the benchmark's own: the
// journal on the same disk as the files, as in use, and never the user's. A batch
// refuses a folder that holds the app folder, so the two are siblings.
std::string BenchFolder() {
    static const struct Root {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("quenzel-bench-" + std::to_string(getpid()));
        ~Root() { std::filesystem::remove_all(path); }
    } root;
    const auto dir = root.path / "files";
    std::filesystem::create_directories(dir);
    setenv("QUENZEL_HOME", (root.path / "home").c_str(), 0);
    return dir.string();
}

void BM_DeriveKey(benchmark::State& state) {
    for (auto _ : state) {
        quenzel::key::SetKeyFrom(heldKey, "correct horse battery staple");
    }
    heldKey.reset();
}
BENCHMARK(BM_DeriveKey)->Unit(benchmark::kMillisecond);

constexpr int64_t kMiB = 1 << 20;

void WriteFile(const std::string& path, int64_t size) {
    std::vector<char> block(kMiB, 'q');
    std::ofstream out(path, std::ios::binary);
    for (int64_t written = 0; written < size; written += kMiB) {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// The generator alone over a buffer the size of the file: the ceiling for the
// transform. Arg: MiB.
void BM_XorBytes(benchmark::State& state) {
    const int64_t size = state.range(0) * kMiB;
    std::vector<uint8_t> buffer(static_cast<size_t>(size), 0x33);
    std::vector<uint8_t> key(64);
    std::iota(key.begin(), key.end(), 0);
    auto g = crypto::TZORVEK::CreateFromKey(key.data(), 64, false, 2048);
    for (auto _ : state) {
        g.XorBytes(buffer.data(), size);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_XorBytes)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3);

// Enciphers and deciphers in turn a file in the page cache; args: MiB, flush
// each time (1), keep the recovery journal (1).
void BM_TransformFile(benchmark::State& state) {
    quenzel::key::SetKeyFrom(heldKey, "bench");
    const int64_t size = state.range(0) * kMiB;
    const batch::Durability durability{state.range(1) != 0, state.range(2) != 0};
    const std::string dir = BenchFolder();
    const std::string path = dir + "/data.bin";
    WriteFile(path, size);
    NullFeedback feedback;
    bool enciphered = false;
    for (auto _ : state) {
        encipher::TransformFile(*heldKey, path,
                                enciphered ? encipher::kDecipher : encipher::kEncipher, feedback,
                                durability);
        enciphered = !enciphered;
    }
    state.SetBytesProcessed(state.iterations() * size);
    std::filesystem::remove_all(dir);
    heldKey.reset();
}
BENCHMARK(BM_TransformFile)
    ->Args({256, 0, 1})
    ->Args({256, 1, 0})
    ->Args({256, 1, 1})
    ->Args({1024, 1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

// A folder of files of 256 MiB enciphered and deciphered in turn as a batch does,
// every file flushed and journalled; arg: how many. Several should use every core.
void BM_FolderOfLargeFiles(benchmark::State& state) {
    quenzel::key::SetKeyFrom(heldKey, "bench");
    const int64_t files = state.range(0);
    const std::string dir = BenchFolder();
    for (int64_t i = 0; i < files; ++i) {
        WriteFile(dir + "/large" + std::to_string(i), 256 * kMiB);
    }
    NullFeedback feedback;
    bool enciphered = false;
    for (auto _ : state) {
        encipher::ProcessFolder(*heldKey, dir,
                                enciphered ? encipher::kDecipher : encipher::kEncipher, feedback,
                                {batch::DefaultWorkers()});
        enciphered = !enciphered;
    }
    state.SetBytesProcessed(state.iterations() * files * 256 * kMiB);
    std::filesystem::remove_all(dir);
    heldKey.reset();
}
BENCHMARK(BM_FolderOfLargeFiles)
    ->Arg(1)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

// What a small file costs: 1,000 files of 4 KiB enciphered, then deciphered.
void BM_SmallFiles(benchmark::State& state) {
    quenzel::key::SetKeyFrom(heldKey, "bench");
    const batch::Durability durability{.flushFile = state.range(0) != 0};
    const std::string dir = BenchFolder();
    std::vector<std::string> paths;
    std::vector<char> content(4096, 'x');
    for (int i = 0; i < 1000; ++i) {
        paths.push_back(dir + "/file" + std::to_string(i));
        std::ofstream(paths.back(), std::ios::binary).write(content.data(), 4096);
    }
    NullFeedback feedback;
    bool enciphered = false;
    for (auto _ : state) {
        for (const auto& p : paths) {
            encipher::TransformBatchFile(*heldKey, p,
                                         enciphered ? encipher::kDecipher : encipher::kEncipher,
                                         feedback, {.durability = durability});
        }
        enciphered = !enciphered;
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    std::filesystem::remove_all(dir);
    heldKey.reset();
}
BENCHMARK(BM_SmallFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

// The folder batch over 10,000 files of 4 KiB in 100 folders: lock probe, tag
// test and transform per file. Args: flush each file (1) or not (0); workers
// (0: the default); keep the recovery journal (1).
void BM_ProcessFolder10k(benchmark::State& state) {
    const int workers =
        state.range(1) > 0 ? static_cast<int>(state.range(1)) : batch::DefaultWorkers();
    quenzel::key::SetKeyFrom(heldKey, "bench");
    const std::string dir = BenchFolder();
    std::vector<char> content(4096, 'x');
    for (int d = 0; d < 100; ++d) {
        const std::string folder = dir + "/d" + std::to_string(d);
        std::filesystem::create_directories(folder);
        for (int f = 0; f < 100; ++f) {
            std::ofstream(folder + "/f" + std::to_string(f), std::ios::binary)
                .write(content.data(), 4096);
        }
    }
    NullFeedback feedback;
    bool enciphered = false;
    for (auto _ : state) {
        encipher::ProcessFolder(
            *heldKey, dir, enciphered ? encipher::kDecipher : encipher::kEncipher, feedback,
            {workers, {.flushFile = state.range(0) != 0, .journal = state.range(2) != 0}});
        enciphered = !enciphered;
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    std::filesystem::remove_all(dir);
    heldKey.reset();
}
BENCHMARK(BM_ProcessFolder10k)
    ->Args({0, 1, 1})
    ->Args({0, 0, 1})
    ->Args({1, 1, 1})
    ->Args({1, 0, 0})
    ->Args({1, 0, 1})
    ->Args({0, 32, 1})
    ->Args({1, 32, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
