/*
 * Times the keystream generator and the hash in memory, with no disk involved. One benchmark XORs
 * a large buffer, with a plain memcpy of the same size as a yardstick. Three more time what a file
 * needs: a generator made from its name fills 64 bytes, and those rekey the data generator made
 * from the fixed key. They differ in whether that generator is built anew, copied from a ready
 * base, or handled for several files per call.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "crypto/HashMordax.h"
#include "crypto/Zorvek.h"

using quenzel::crypto::THashMordax;
using quenzel::crypto::TZORVEK;

namespace {

// 67,108,864 bytes, shared by the XOR and the memcpy so that their byte rates compare directly.
constexpr size_t kBuffer = 64u << 20;

// Bytes 1 to 64 in order, so each run starts from the same key.
std::vector<uint8_t> Key64() {
    std::vector<uint8_t> key(64);
    std::iota(key.begin(), key.end(), 1);
    return key;
}

void BM_XorBytes64MiB(benchmark::State& state) {
    std::vector<uint8_t> buffer(kBuffer, 0x5A);
    const auto key = Key64();
    // Built outside the loop, so the timing holds only the XOR. The buffer is changed in place and
    // carries over to the next iteration.
    auto g = TZORVEK::CreateFromKey(key.data(), 64, false, 2048);
    for (auto _ : state) {
        g.XorBytes(buffer.data(), static_cast<int64_t>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBuffer));
}
BENCHMARK(BM_XorBytes64MiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Memcpy64MiB(benchmark::State& state) {
    std::vector<uint8_t> from(kBuffer, 1);
    // Filling both vectors touches their pages before the timing starts, so the loop does not pay
    // for first-touch page faults.
    std::vector<uint8_t> to(kBuffer, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBuffer);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler assume the copied bytes are read, so it cannot drop the memcpy as an
        // unused store.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBuffer));
}
BENCHMARK(BM_Memcpy64MiB)->Unit(benchmark::kMillisecond);

// What every file costs before its first byte: the name's generator and the data generator.
void BM_PerFileSetup(benchmark::State& state) {
    const auto key = Key64();
    const std::string name = "holiday-photo-0042.jpg";
    for (auto _ : state) {
        uint8_t v[64];
        auto nameGen = TZORVEK::CreateFromText(name, 64, 768);
        nameGen.FillBytes(v, 64);
        // Built in each iteration, unlike in BM_PerFile4KiB, so the key setup counts here.
        auto file = TZORVEK::CreateFromKey(key.data(), 64, true, 2048);
        file.Rekey(v, 64);
        uint8_t first[64];
        file.FillBytes(first, 64);
        benchmark::DoNotOptimize(first);
    }
}
BENCHMARK(BM_PerFileSetup)->Unit(benchmark::kMicrosecond);

// What a file of 4 KiB costs on a core in a batch, where the data generator's base
// is built once per password and copied: the name's generator, the rekeying and
// the data itself.
void BM_PerFile4KiB(benchmark::State& state) {
    const auto key = Key64();
    const std::string name = "holiday-photo-0042.jpg";
    const auto base = TZORVEK::CreateFromKey(key.data(), 64, true, 2048);
    std::vector<uint8_t> data(4096, 0x5A);
    for (auto _ : state) {
        uint8_t v[64];
        auto nameGen = TZORVEK::CreateFromText(name, 64, 768);
        nameGen.FillBytes(v, 64);
        // Rekeying works on a copy, so base stays as built for the next iteration.
        auto file = base;
        file.Rekey(v, 64);
        file.XorBytes(data.data(), static_cast<int64_t>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_PerFile4KiB)->Unit(benchmark::kMicrosecond);

// The same for files made side by side, as a batch does, their data's keystream
// included; per file.
void BM_PerFile4KiBSideBySide(benchmark::State& state) {
    const auto files = static_cast<size_t>(state.range(0));
    const auto key = Key64();
    const std::vector<std::string> names(files, "holiday-photo-0042.jpg");
    const std::vector<std::string_view> views(names.begin(), names.end());
    const auto base = TZORVEK::CreateFromKey(key.data(), 64, true, 2048);
    std::vector<std::vector<uint8_t>> ivs(files, std::vector<uint8_t>(64));
    std::vector<uint8_t> data(4096, 0x5A);
    std::vector<std::vector<uint8_t>> streams(files, std::vector<uint8_t>(data.size()));
    std::vector<uint8_t*> streamBytes;
    for (auto& stream : streams) {
        streamBytes.push_back(stream.data());
    }
    for (auto _ : state) {
        auto nameGens = TZORVEK::CreateFromTexts(views, 64, 768);
        std::vector<TZORVEK*> nameEach;
        std::vector<uint8_t*> ivBytes;
        std::vector<const uint8_t*> ivKeys;
        std::vector<TZORVEK> fileGens(files, base);
        std::vector<TZORVEK*> fileEach;
        for (size_t i = 0; i < files; ++i) {
            nameEach.push_back(&nameGens[i]);
            ivBytes.push_back(ivs[i].data());
            // The same buffers as in ivBytes: FillBytesEach writes them and RekeyEach then reads
            // them, so the two calls must keep this order.
            ivKeys.push_back(ivs[i].data());
            fileEach.push_back(&fileGens[i]);
        }
        TZORVEK::FillBytesEach(nameEach, ivBytes, 64);
        TZORVEK::RekeyEach(fileEach, ivKeys, 64);
        // The data's keystream too, as a batch draws a small file's.
        std::vector<int64_t> counts(files, static_cast<int64_t>(data.size()));
        TZORVEK::FillBytesEach(fileEach, streamBytes, counts);
        for (const auto& stream : streams) {
            for (size_t k = 0; k < data.size(); ++k) {
                data[k] ^= stream[k];
            }
        }
        benchmark::DoNotOptimize(data.data());
    }
    // One iteration handles the whole group, so the time shown is per group and the item rate per
    // file: with 12 files, 24 us an iteration would mean 2 us a file.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files));
}
BENCHMARK(BM_PerFile4KiBSideBySide)->Arg(2)->Arg(3)->Arg(6)->Arg(12)->Unit(benchmark::kMicrosecond);

void BM_Hash16KiB(benchmark::State& state) {
    std::vector<uint8_t> message(16384, 7);
    for (auto _ : state) {
        uint8_t digest[16];
        THashMordax::HashOnce(message.data(), 16384, 5, digest);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_Hash16KiB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
