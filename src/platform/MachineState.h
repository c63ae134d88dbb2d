#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quenzel::platform {

// The platform's extended memory-status record: 64 bytes, as GlobalMemoryStatusEx
// fills it (its own length and the load as 32-bit values, then byte counts).
struct MemoryStatusRecord {
    uint32_t Length;
    uint32_t MemoryLoad;
    uint64_t TotalPhys;
    uint64_t AvailPhys;
    uint64_t TotalPageFile;
    uint64_t AvailPageFile;
    uint64_t TotalVirtual;
    uint64_t AvailVirtual;
    uint64_t AvailExtendedVirtual;
};
static_assert(sizeof(MemoryStatusRecord) == 64);

// Where seeds come from. A source that cannot be read answers nullopt (or false).
class MachineStateSource {
  public:
    virtual ~MachineStateSource() = default;

    virtual double LocalTime() = 0;  // days since 30 December 1899, time of day as fraction
    virtual std::optional<uint64_t> PerformanceCounter() = 0;
    virtual uint64_t CycleCounter() = 0;
    virtual uint32_t TickCount() = 0;  // milliseconds since the system started
    virtual bool QueryMemoryStatus(MemoryStatusRecord& record) = 0;
    virtual std::optional<int64_t> FreeDiskSpace() = 0;  // bytes free on the current drive
    virtual uint32_t ProcessId() = 0;
    virtual uint32_t ThreadId() = 0;
    virtual std::optional<uint64_t> LastSleepTime() = 0;  // 100 ns units
    virtual std::optional<uint64_t> LastWakeTime() = 0;
    // Bytes from the operating system's random source.
    virtual void OsRandomBytes(uint8_t* buffer, size_t count) = 0;
};

// This machine. Linux keeps no instant of the last sleep or wake: the sleep time
// is the time spent suspended since boot (boot clock minus monotonic clock), and
// the wake time is not available.
MachineStateSource& SystemMachineState();

}  // namespace quenzel::platform
