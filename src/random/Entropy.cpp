/*
 * Turns readings of the machine's state into a 64-byte seed block. CollectEntropy runs the whole
 * path: ReadMachine gathers the values, LayOut places them at the offsets of the chosen layout,
 * random bytes are XORed over them, and HashQuarters hashes the result in place. The same readings
 * give a different block under each layout.
 */
#include "random/Entropy.h"

#include <cstring>

#include "core/SecureZero.h"
#include "crypto/HashMordax.h"

namespace quenzel::random {

namespace {

// Copies the raw bytes of value, so the type of the argument decides how many bytes are filled.
// offset + sizeof(T) must stay within the 64 bytes; nothing checks it here.
template <typename T>
void Put(EntropyBlock& block, size_t offset, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // the machine is little-endian, as the block is
    std::memcpy(block.data() + offset, bytes, sizeof(T));
}

}  // namespace

MachineReadings ReadMachine(platform::MachineStateSource& source) {
    MachineReadings r;
    r.localTime = source.LocalTime();
    r.performanceCounter = source.PerformanceCounter().value_or(0);
    r.cycleCounter = source.CycleCounter();
    r.tickCount = source.TickCount();
    platform::MemoryStatusRecord memory{};
    if (!source.QueryMemoryStatus(memory)) {
        // Clears whatever a failing query may have written, so that all three memory counts read
        // 0.
        std::memset(&memory, 0, sizeof memory);
    }
    r.freePhysical = static_cast<uint32_t>(memory.AvailPhys);
    r.freePageFile = static_cast<uint32_t>(memory.AvailPageFile);
    r.freeVirtual = static_cast<uint32_t>(memory.AvailVirtual);
    r.freeDisk = source.FreeDiskSpace().value_or(-1);
    r.processId = source.ProcessId();
    r.threadId = source.ThreadId();
    // Each missing time counts as 0, so one failing source still leaves the other in the sum.
    r.sleepPlusWake = source.LastSleepTime().value_or(0) + source.LastWakeTime().value_or(0);
    return r;
}

// Both layouts fill all 64 bytes without gap or overlap. In StartUp, for example, the 8-byte
// freeDisk at 32 ends where the 4-byte processId at 40 begins. Changing a field's type in
// MachineReadings therefore shifts what its neighbours may use.
EntropyBlock LayOut(const MachineReadings& r, EntropyLayout layout) {
    EntropyBlock block{};
    if (layout == EntropyLayout::StartUp) {
        Put(block, 0, r.sleepPlusWake);
        Put(block, 8, r.cycleCounter);
        Put(block, 16, r.performanceCounter);
        Put(block, 24, r.localTime);
        Put(block, 32, r.freeDisk);
        Put(block, 40, r.processId);
        Put(block, 44, r.freePageFile);
        Put(block, 48, r.threadId);
        Put(block, 52, r.freePhysical);
        Put(block, 56, r.tickCount);
        Put(block, 60, r.freeVirtual);
    } else {
        Put(block, 0, r.localTime);
        Put(block, 8, r.performanceCounter);
        Put(block, 16, r.tickCount);
        Put(block, 20, r.freePhysical);
        Put(block, 24, r.freePageFile);
        Put(block, 28, r.freeVirtual);
        Put(block, 32, r.threadId);
        Put(block, 36, r.processId);
        Put(block, 40, r.cycleCounter);
        Put(block, 48, r.freeDisk);
        Put(block, 56, r.sleepPlusWake);
    }
    return block;
}

// Quarter q covers bytes 16q to 16q + 15, so q = 2 covers 32 to 47. The quarters do not influence
// one another. The digest goes through a local buffer, so the input stays intact while it is being
// hashed.
void HashQuarters(EntropyBlock& block) {
    for (int q = 0; q < 4; ++q) {
        uint8_t digest[16];
        crypto::THashMordax::HashOnce(block.data() + 16 * q, 16, 5, digest);
        std::memcpy(block.data() + 16 * q, digest, 16);
    }
}

EntropyBlock CollectEntropy(EntropyLayout layout, platform::MachineStateSource& source) {
    EntropyBlock block = LayOut(ReadMachine(source), layout);
    uint8_t osRandom[64] = {};
    source.OsRandomBytes(osRandom, sizeof osRandom);
    // XOR has to come before the hashing, so that each digest depends on both the readings and the
    // random bytes.
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] ^= osRandom[i];
    }
    // The random bytes are wiped once mixed in; with them, the block before hashing could be
    // recomputed from the readings.
    core::SecureZeroObject(osRandom);
    HashQuarters(block);
    return block;
}

}  // namespace quenzel::random
