// Saving and loading safes of 1,000 and 10,000 records of realistic content,
// side by side with libbz2 alone, single-threaded, decompressing and
// compressing the same container at the same block size; the peak memory of a
// load; and an import of 10,000 CSV rows.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/NullFeedback.h"
#include "key/Key.h"
#include "safe/BZip2Threads.h"
#include "safe/Safe.h"
#include "safe/SafeContainer.h"
#include "safe/SlotBuffer.h"

namespace {

using namespace quenzel;
using core::NullFeedback;

constexpr int kBlockSize = 9;
constexpr std::size_t kPiece = 1 << 20;

std::optional<key::Key> heldKey;

std::string Printable(std::mt19937& rng, size_t length) {
    static const char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-_!@#";
    std::string text(length, ' ');
    for (auto& c : text) {
        c = kChars[rng() % (sizeof kChars - 1)];
    }
    return text;
}

// What people keep: a site's title, login, password, link and e-mail, for some a
// phone, a secret question or a few lines of notes; the long fields mostly empty.
void FillRealistic(std::mt19937& rng, int i, safe::SafeRecord& slot) {
    using safe::SafeField;
    slot.InUse = 1;
    const std::string site = "site" + std::to_string(i) + ".example";
    safe::WriteField(slot, SafeField::Title, "Site " + std::to_string(i));
    safe::WriteField(slot, SafeField::Login, Printable(rng, 6 + rng() % 10));
    safe::WriteField(slot, SafeField::Password, Printable(rng, 12 + rng() % 12));
    safe::WriteField(slot, SafeField::Link, "https://" + site + "/login");
    safe::WriteField(slot, SafeField::EMail, "user" + std::to_string(i) + "@mail.example");
    if (rng() % 4 == 0) {
        safe::WriteField(slot, SafeField::Phone, "+7 9" + std::to_string(rng() % 1000000000));
    }
    if (rng() % 5 == 0) {
        safe::WriteField(slot, SafeField::SecretQuestion, "First pet?");
        safe::WriteField(slot, SafeField::Answer, Printable(rng, 8));
    }
    if (rng() % 3 == 0) {
        safe::WriteField(slot, SafeField::OtherInfo, Printable(rng, 40 + rng() % 400));
    }
    safe::WriteCreated(slot, 45000.0 + i / 1440.0);
}

// A safe of count records saved in a folder of its own, and its payload deciphered.
struct BenchSafe {
    explicit BenchSafe(int count) : records(count) {
        folder = (std::filesystem::temp_directory_path() /
                  ("quenzel-bench-safe-" + std::to_string(getpid()) + "-" + std::to_string(count)))
                     .string();
        std::filesystem::create_directories(folder);
        setenv("QUENZEL_HOME", folder.c_str(), 1);
        std::ofstream(folder + "/options.ini") << "[compressor]\nblocksize=" << kBlockSize << "\n";
        path = folder + "/safe.pak";
        if (!heldKey) {
            key::SetKeyFrom(heldKey, "bench");
        }
        safe::Safe held(path);
        std::mt19937 rng(42);
        safe::SlotBuffer slot;
        for (int i = 0; i < count; ++i) {
            slot.Zero();
            FillRealistic(rng, i, *slot);
            held.AppendSlot(*slot);
        }
        NullFeedback feedback;
        held.Save(*heldKey, feedback);
        std::ifstream in(path, std::ios::binary);
        std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
        payload.assign(file.begin() + safe::kHeaderSize, file.end());
        safe::CipherSafePayload(*heldKey, payload);
    }
    ~BenchSafe() { std::filesystem::remove_all(folder); }

    int records;
    std::string folder, path;
    std::vector<uint8_t> payload;  // one bzip2 stream
};

BenchSafe& Bench(int count) {
    static std::map<int, std::unique_ptr<BenchSafe>> safes;
    auto& held = safes[count];
    if (!held) {
        held = std::make_unique<BenchSafe>(count);
    }
    setenv("QUENZEL_HOME", held->folder.c_str(), 1);
    return *held;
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

// User and system seconds of every thread of the process so far: the benchmark's
// CPU time counts the main thread only.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int64_t SlotArea(const BenchSafe& bench) {
    return static_cast<int64_t>(bench.records) * static_cast<int64_t>(safe::kSafeRecordSize);
}

// Arguments: records, and the threads of the bzip2 stream (1: libbz2's stream alone).
void BM_Load(benchmark::State& state) {
    auto& bench = Bench(static_cast<int>(state.range(0)));
    safe::SetBZip2Threads(static_cast<int>(state.range(1)));
    NullFeedback feedback;
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS:");
    std::size_t held = 0;
    const double cpu = ProcessCpuSeconds();
    for (auto _ : state) {
        safe::Safe loaded(bench.path);
        loaded.Load(*heldKey, feedback);
        held = loaded.Records().HeldBytes();
    }
    state.counters["cpu_s"] = (ProcessCpuSeconds() - cpu) / static_cast<double>(state.iterations());
    state.counters["peak_MiB"] = static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0;
    state.counters["held_MiB"] = static_cast<double>(held) / 1048576.0;
    state.SetBytesProcessed(state.iterations() * SlotArea(bench));
    safe::SetBZip2Threads(0);
}
BENCHMARK(BM_Load)
    ->ArgsProduct({{1000, 10000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_Save(benchmark::State& state) {
    auto& bench = Bench(static_cast<int>(state.range(0)));
    safe::SetBZip2Threads(static_cast<int>(state.range(1)));
    NullFeedback feedback;
    safe::Safe loaded(bench.path);
    loaded.Load(*heldKey, feedback);
    const double cpu = ProcessCpuSeconds();
    for (auto _ : state) {
        loaded.Save(*heldKey, feedback);
    }
    state.counters["cpu_s"] = (ProcessCpuSeconds() - cpu) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * SlotArea(bench));
    safe::SetBZip2Threads(0);
}
BENCHMARK(BM_Save)
    ->ArgsProduct({{1000, 10000}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// libbz2 alone: the container's stream decompressed into one reused piece.
void BM_Bzip2Decompress(benchmark::State& state) {
    auto& bench = Bench(static_cast<int>(state.range(0)));
    std::vector<char> out(kPiece);
    for (auto _ : state) {
        bz_stream stream{};
        BZ2_bzDecompressInit(&stream, 0, 0);
        stream.next_in = reinterpret_cast<char*>(bench.payload.data());
        stream.avail_in = static_cast<unsigned>(bench.payload.size());
        int result = BZ_OK;
        while (result == BZ_OK) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<unsigned>(out.size());
            result = BZ2_bzDecompress(&stream);
        }
        BZ2_bzDecompressEnd(&stream);
        if (result != BZ_STREAM_END) {
            state.SkipWithError("decompression failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * SlotArea(bench));
}
BENCHMARK(BM_Bzip2Decompress)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// libbz2 alone compressing the same slots, rebuilt one at a time from each slot's
// used bytes (all of them at once would take 847 MB at 10,000 records).
void BM_Bzip2Compress(benchmark::State& state) {
    auto& bench = Bench(static_cast<int>(state.range(0)));
    std::mt19937 rng(42);
    std::vector<std::vector<uint8_t>> used;  // each slot up to its last non-zero byte
    {
        safe::SlotBuffer slot;
        for (int i = 0; i < bench.records; ++i) {
            slot.Zero();
            FillRealistic(rng, i, *slot);
            std::size_t end = safe::kSafeRecordSize;
            while (end > 0 && slot.Bytes()[end - 1] == 0) {
                --end;
            }
            used.emplace_back(slot.Bytes(), slot.Bytes() + end);
        }
    }
    std::vector<char> in(safe::kSafeRecordSize), out(kPiece);
    std::size_t compressed = 0;
    for (auto _ : state) {
        bz_stream stream{};
        BZ2_bzCompressInit(&stream, kBlockSize, 0, 0);
        compressed = 0;
        auto run = [&](int action) {
            int result;
            do {
                stream.next_out = out.data();
                stream.avail_out = static_cast<unsigned>(out.size());
                result = BZ2_bzCompress(&stream, action);
                compressed += out.size() - stream.avail_out;
            } while (action == BZ_RUN ? stream.avail_in > 0 : result != BZ_STREAM_END);
        };
        for (const auto& slot : used) {
            std::memcpy(in.data(), slot.data(), slot.size());
            std::memset(in.data() + slot.size(), 0, in.size() - slot.size());
            stream.next_in = in.data();
            stream.avail_in = static_cast<unsigned>(in.size());
            run(BZ_RUN);
        }
        run(BZ_FINISH);
        BZ2_bzCompressEnd(&stream);
    }
    if (compressed != bench.payload.size()) {
        state.SkipWithError("libbz2 gave another stream than the save");
    }
    state.SetBytesProcessed(state.iterations() * SlotArea(bench));
}
BENCHMARK(BM_Bzip2Compress)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
        safe::Safe held("unused.pak");
        const auto summary = held.Import(csv, 45000.0);
        benchmark::DoNotOptimize(summary.imported);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ImportCsv10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
