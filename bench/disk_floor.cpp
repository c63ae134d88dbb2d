// The disk's own rate for what a batch asks of it per small file, with no
// cipher: open, read, overwrite in place, fdatasync, close, on as many threads
// as the batch runs. A batch that flushes every file cannot beat this figure.
// Usage: quenzel_disk_floor [FOLDER [THREADS [RUNS]]]
// FOLDER is filled with 10,000 files of 4 KiB in 100 folders unless it holds
// files already; THREADS (0 or none: the batch's own worker count).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/BatchOptions.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileSize = 4096;

std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

void MakeTree(const fs::path& folder) {
    std::vector<char> content(kFileSize, 'q');
    for (int d = 1; d <= 100; ++d) {
        const auto sub = folder / ("d" + std::to_string(d));
        fs::create_directories(sub);
        for (int f = 1; f <= 100; ++f) {
            std::ofstream(sub / ("f" + std::to_string(f)), std::ios::binary)
                .write(content.data(), static_cast<std::streamsize>(content.size()));
        }
    }
    sync();
}

bool OverwriteAndFlush(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    char buffer[kFileSize];
    const ssize_t n = pread(fd, buffer, sizeof buffer, 0);
    bool ok = n >= 0;
    if (ok) {
        for (ssize_t i = 0; i < n; ++i) {
            buffer[i] = static_cast<char>(buffer[i] ^ 0x5a);
        }
        ok = pwrite(fd, buffer, static_cast<size_t>(n), 0) == n && fdatasync(fd) == 0;
    }
    return close(fd) == 0 && ok;
}

double FilesPerSecond(const std::vector<std::string>& files, int threads) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (size_t i = next++; i < files.size(); i = next++) {
                if (!OverwriteAndFlush(files[i])) {
                    failed = true;
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (failed) {
        std::fprintf(stderr, "some files could not be overwritten\n");
        std::exit(1);
    }
    return static_cast<double>(files.size()) / took.count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool ownTree = argc < 2;
    const fs::path folder =
        ownTree ? fs::temp_directory_path() / ("quenzel-disk-floor-" + std::to_string(getpid()))
                : fs::path(argv[1]);
    const int asked = argc > 2 ? std::atoi(argv[2]) : 0;
    const int threads = asked > 0 ? asked : quenzel::batch::DefaultWorkers();
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    if (!fs::exists(folder) || fs::is_empty(folder)) {
        MakeTree(folder);
    }
    const auto files = FilesBelow(folder);
    std::vector<double> rates;
    for (int r = 0; r < runs; ++r) {
        rates.push_back(FilesPerSecond(files, threads));
    }
    std::sort(rates.begin(), rates.end());
    std::printf("%-28s %8zu files %3d threads %8.0f files/s (median of %d)\n",
                "disk floor (flushed)", files.size(), threads, rates[rates.size() / 2], runs);
    if (ownTree) {
        fs::remove_all(folder);
    }
}
