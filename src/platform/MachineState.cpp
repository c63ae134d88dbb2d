/*
 * Answers the questions of MachineStateSource from Linux clocks, sysinfo, statvfs, /proc and
 * getrandom. Most values are read afresh at each call and converted to the unit the interface
 * expects, such as days, milliseconds or steps of 100 ns. The object keeps no data of its own, and
 * SystemMachineState hands out the one instance.
 */
#include "platform/MachineState.h"

#include <sys/random.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace quenzel::platform {

namespace {

constexpr double kUnixEpochInDays = 25569.0;  // 1 January 1970 counted from 30 December 1899

// 0 stands for a clock that cannot be read, so a caller that must report failure has to test for
// it or check the clock itself.
uint64_t ClockNanoseconds(clockid_t clock) {
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// User address space of a 64-bit process (47 bits on x86-64 and most others).
constexpr uint64_t kAddressSpace = uint64_t{1} << 47;

// The first number in statm is the total program size in pages. An unreadable file leaves 0, and
// the whole address space then counts as available.
uint64_t ProcessVirtualSize() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

class LinuxMachineState : public MachineStateSource {
  public:
    double LocalTime() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        // The zone offset is added before the division, so the fraction is local time of day: noon
        // UTC on 1 January 1970 at one hour east is 46800 s, giving about 25569.5417.
        const double seconds = static_cast<double>(ts.tv_sec + local.tm_gmtoff) +
                               static_cast<double>(ts.tv_nsec) / 1e9;
        return kUnixEpochInDays + seconds / 86400.0;
    }

    std::optional<uint64_t> PerformanceCounter() override {
        timespec ts{};
        // Tested here because ClockNanoseconds would report the failure as 0, which looks like a
        // reading.
        if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
            return std::nullopt;
        }
        return ClockNanoseconds(CLOCK_MONOTONIC);
    }

    uint64_t CycleCounter() override {
#if defined(__x86_64__) || defined(__i386__)
        return __rdtsc();
#else
        return 0;
#endif
    }

    uint32_t TickCount() override {
        // The boot clock also runs while the machine is suspended. The cast keeps the low 32 bits,
        // so the count starts again from 0 after about 49.7 days.
        return static_cast<uint32_t>(ClockNanoseconds(CLOCK_BOOTTIME) / 1000000u);
    }

    bool QueryMemoryStatus(MemoryStatusRecord& record) override {
        std::memset(&record, 0, sizeof record);
        record.Length = sizeof record;
        struct sysinfo info {};
        if (sysinfo(&info) != 0) {
            return false;
        }
        // sysinfo counts memory in blocks of mem_unit bytes; a unit of 0 is taken as plain bytes.
        const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        record.TotalPhys = info.totalram * unit;
        record.AvailPhys = (info.freeram + info.bufferram) * unit;
        record.TotalPageFile = (info.totalram + info.totalswap) * unit;
        record.AvailPageFile = (info.freeram + info.bufferram + info.freeswap) * unit;
        record.TotalVirtual = kAddressSpace;
        const uint64_t used = ProcessVirtualSize();
        record.AvailVirtual = used < kAddressSpace ? kAddressSpace - used : 0;
        // The share in use, from whole-number division: 4 GiB available of 16 GiB is 25, so the
        // load is 75. A total of 0 would divide by zero and gives 0 instead.
        record.MemoryLoad =
            record.TotalPhys
                ? static_cast<uint32_t>(100 - record.AvailPhys * 100 / record.TotalPhys)
                : 0;
        return true;
    }

    std::optional<int64_t> FreeDiskSpace() override {
        struct statvfs fs {};
        if (statvfs(".", &fs) != 0) {
            return std::nullopt;
        }
        // f_bavail counts the blocks open to ordinary users, without those reserved for root, in
        // units of f_frsize.
        return static_cast<int64_t>(fs.f_bavail * fs.f_frsize);
    }

    uint32_t ProcessId() override {
        return static_cast<uint32_t>(getpid());
    }
    uint32_t ThreadId() override {
        return static_cast<uint32_t>(gettid());
    }

    std::optional<uint64_t> LastSleepTime() override {
        const uint64_t boot = ClockNanoseconds(CLOCK_BOOTTIME);
        const uint64_t monotonic = ClockNanoseconds(CLOCK_MONOTONIC);
        // The unsigned subtraction below would wrap if boot were the smaller. As it is read first,
        // that can happen on a machine that was never suspended.
        if (boot == 0 || monotonic == 0 || boot < monotonic) {
            return std::nullopt;
        }
        // Five seconds of suspension are 5,000,000,000 ns, which gives 50,000,000 units.
        return (boot - monotonic) / 100u;
    }

    std::optional<uint64_t> LastWakeTime() override {
        return std::nullopt;
    }

    void OsRandomBytes(uint8_t* buffer, size_t count) override {
        size_t done = 0;
        while (done < count) {
            // getrandom may deliver fewer bytes than asked for, so the loop asks for the rest;
            // after a signal it simply tries again.
            const ssize_t n = getrandom(buffer + done, count - done, 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                break;  // the machine state alone still seeds
            }
            done += static_cast<size_t>(n);
        }
    }
};

}  // namespace

MachineStateSource& SystemMachineState() {
    static LinuxMachineState state;
    return state;
}

}  // namespace quenzel::platform
