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

constexpr int64_t kFileSize = 256ll << 20;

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

// The generator alone over a buffer the size of the file: the ceiling for the transform.
void BM_XorBytes256MiB(benchmark::State& state) {
    std::vector<uint8_t> buffer(kFileSize, 0x33);
    std::vector<uint8_t> key(64);
    std::iota(key.begin(), key.end(), 0);
    auto g = crypto::TZORVEK::CreateFromKey(key.data(), 64, false, 2048);
    for (auto _ : state) {
        g.XorBytes(buffer.data(), kFileSize);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_XorBytes256MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Enciphers and deciphers in turn a 256 MiB file in the page cache; args: flush
// each time (1), keep the recovery journal (1).
void BM_TransformFile256MiB(benchmark::State& state) {
    quenzel::key::SetKeyFrom(heldKey, "bench");
    const batch::Durability durability{state.range(0) != 0, state.range(1) != 0};
    const std::string dir = BenchFolder();
    const std::string path = dir + "/data.bin";
    {
        std::vector<char> block(1 << 20, 'q');
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 256; ++i)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    NullFeedback feedback;
    bool enciphered = false;
    for (auto _ : state) {
        encipher::TransformFile(*heldKey, path,
                                enciphered ? encipher::kDecipher : encipher::kEncipher, feedback,
                                durability);
        enciphered = !enciphered;
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
    std::filesystem::remove_all(dir);
    heldKey.reset();
}
BENCHMARK(BM_TransformFile256MiB)
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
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
