/*
 * Times wiping on a real disk: one large file, then a tree of small ones. Each benchmark first
 * calls BenchFolder, which makes the scratch folder and sees that the global random source exists,
 * and removes the folder at its end. As a wipe consumes its input, the files are written again
 * before each iteration with the clock paused.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Feedback.h"
#include "core/NullFeedback.h"
#include "random/GlobalRandom.h"
#include "wipe/WipeDirectory.h"
#include "wipe/WipeFile.h"

namespace {

using namespace quenzel;

using core::NullFeedback;

// The app folder (options.ini) lives in a scratch folder.
std::string BenchFolder() {
    auto dir =
        std::filesystem::temp_directory_path() / ("quenzel-wipe-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("QUENZEL_HOME", dir.c_str(), 1);
    // The source is global to the process, so the second benchmark finds it set and skips the
    // seeding.
    if (!random::GlobalRandom()) {
        random::SeedGlobalRandom();
    }
    return dir.string();
}

void WriteBytes(const std::string& path, size_t size) {
    static const std::vector<char> chunk(1 << 20, 'q');
    std::ofstream out(path, std::ios::binary);
    // Writes whole chunks of 1 MiB and then the rest: 256 MiB takes 256 writes, 4096 bytes a
    // single short one.
    for (size_t done = 0; done < size; done += chunk.size()) {
        out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), size - done)));
    }
}

// Three passes of 256 MiB, each flushed to the device, then renamed and deleted.
void BM_WipeFile256MiB(benchmark::State& state) {
    const std::string dir = BenchFolder();
    const std::string path = dir + "/big.bin";
    constexpr size_t kSize = 256u << 20;
    for (auto _ : state) {
        state.PauseTiming();
        WriteBytes(path, kSize);
        // Flushes the fresh data while the clock is paused, so its write-back does not fall into
        // the timed wipe.
        sync();
        state.ResumeTiming();
        wipe::WipeFile(path);
    }
    // Counts each pass: three iterations make 3 x 256 MiB x 3, or 2304 MiB.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kSize) * 3);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WipeFile256MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A folder of 1,000 files of 4 KiB in 10 subfolders, files and folders removed.
void BM_WipeDirectory1000Files(benchmark::State& state) {
    const std::string dir = BenchFolder();
    NullFeedback feedback;
    for (auto _ : state) {
        state.PauseTiming();
        for (int d = 0; d < 10; ++d) {
            const std::string sub = dir + "/tree/d" + std::to_string(d);
            std::filesystem::create_directories(sub);
            for (int f = 0; f < 100; ++f) {
                WriteBytes(sub + "/f" + std::to_string(f), 4096);
            }
        }
        sync();
        state.ResumeTiming();
        wipe::WipeDirectory(dir + "/tree", feedback);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WipeDirectory1000Files)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
