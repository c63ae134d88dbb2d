// The disk's own rate for what a batch asks of it per small file, with no
// cipher: open, read, write the data back with 12 bytes more (a trailer),
// fdatasync, close; then, as deciphering does, cut the 12 bytes off and flush
// again. On as many threads as the batch runs; the files end as they were. A
// batch that flushes every file cannot beat this figure.
// Usage: quenzel_disk_floor [FOLDER [THREADS [RUNS]]]
// FOLDER is filled with 10,000 files of 4 KiB in 100 folders unless it holds
// files already; THREADS (0 or none: the batch's own worker count). The rate is
// files per second over both passes, as an encipher and decipher run is.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// The files below folder, all of them small files of one name each; anything
// else there (a larger file, a link, a hard-linked file) and the program stops
// before it touches a file, as it could not put that back as it was.
std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        if (lstat(entry.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
            continue;
        }
        if (!S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kFileSize) ||
            st.st_nlink != 1) {
            std::fprintf(stderr, "%s is not a file of at most 4 KiB with one name: nothing done\n",
                         entry.path().c_str());
            std::exit(1);
        }
        files.push_back(entry.path().string());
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

constexpr size_t kTrailer = 12;

// lengthened: the first pass (the file as it is, 12 bytes more), else the
// second (those bytes cut off again).
bool OverwriteAndFlush(const std::string& path, bool lengthened) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    // Only the small files it can put back whole are touched.
    struct stat st {};
    char buffer[kFileSize + kTrailer] = {};
    const ssize_t n = fstat(fd, &st) == 0 && st.st_size <= static_cast<off_t>(sizeof buffer)
                          ? pread(fd, buffer, sizeof buffer, 0)
                          : -1;
    bool ok = n >= 0 && n == st.st_size;
    if (ok && lengthened) {
        const auto size = static_cast<size_t>(n) + kTrailer;
        ok = n <= static_cast<ssize_t>(kFileSize) &&
             pwrite(fd, buffer, size, 0) == static_cast<ssize_t>(size);
    } else if (ok) {
        const auto size = static_cast<size_t>(n) - kTrailer;
        ok = n >= static_cast<ssize_t>(kTrailer) &&
             pwrite(fd, buffer, size, 0) == static_cast<ssize_t>(size) &&
             ftruncate(fd, static_cast<off_t>(size)) == 0;
    }
    ok = ok && fdatasync(fd) == 0;
    return close(fd) == 0 && ok;
}

double FilesPerSecond(const std::vector<std::string>& files, int threads) {
    std::atomic<bool> failed{false};
    std::vector<char> done(files.size());
    const auto start = std::chrono::steady_clock::now();
    for (const bool lengthened : {true, false}) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (size_t i = next++; i < files.size(); i = next++) {
                    // The second pass shortens only what the first lengthened.
                    if (!lengthened && !done[i]) {
                        continue;
                    }
                    done[i] = OverwriteAndFlush(files[i], lengthened);
                    if (!done[i]) {
                        failed = true;
                    }
                }
            });
        }
        for (auto& worker : workers) {
            worker.join();
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (failed) {
        std::fprintf(stderr, "some files could not be overwritten\n");
        std::exit(1);
    }
    return 2.0 * static_cast<double>(files.size()) / took.count();
}

// User and system time of the whole process so far.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Measures as main's arguments say; the exit status.
int Measure(int argc, char** argv) {
    const bool ownTree = argc < 2;
    const fs::path folder =
        ownTree ? fs::temp_directory_path() / ("quenzel-disk-floor-" + std::to_string(getpid()))
                : fs::path(argv[1]);
    const int asked = argc > 2 ? std::atoi(argv[2]) : 0;
    const int threads = asked > 0 ? asked : quenzel::batch::DefaultWorkers();
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    std::error_code error;
    if (fs::exists(folder) && !fs::is_directory(folder, error)) {
        std::fprintf(stderr, "%s is not a folder\n", folder.c_str());
        return 1;
    }
    if (!fs::exists(folder) || fs::is_empty(folder)) {
        MakeTree(folder);
    }
    const auto files = FilesBelow(folder);
    std::vector<double> rates;
    const double cpuBefore = CpuSeconds();
    for (int r = 0; r < runs; ++r) {
        // A stop asked meanwhile waits for both passes: the files end as they were.
        sigset_t stops;
        sigemptyset(&stops);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            sigaddset(&stops, signal);
        }
        sigset_t before;
        pthread_sigmask(SIG_BLOCK, &stops, &before);
        rates.push_back(FilesPerSecond(files, threads));
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    // Per file of either pass, as the rate counts them.
    const double cpuPerFile = (CpuSeconds() - cpuBefore) / (2.0 * runs * files.size());
    std::sort(rates.begin(), rates.end());
    std::printf("%-28s %8zu files %3d threads %8.0f files/s (median of %d)\n",
                "disk floor (flushed)", files.size(), threads, rates[(rates.size() - 1) / 2], runs);
    std::printf("%-28s %8.1f us\n", "disk floor CPU per file", cpuPerFile * 1e6);
    if (ownTree) {
        fs::remove_all(folder);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Measure(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
