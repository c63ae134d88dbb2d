#pragma once

#include <array>
#include <cstdint>

#include "platform/MachineState.h"

namespace quenzel::random {

enum class EntropyLayout {
    StartUp,  // GlobalRandom
    Dialog,   // KeygenRandom
};

using EntropyBlock = std::array<uint8_t, 64>;

// The values read from the machine, in the order they are read; a failing
// source holds 0 (free disk: -1).
struct MachineReadings {
    double localTime = 0;
    uint64_t performanceCounter = 0;
    uint64_t cycleCounter = 0;
    uint32_t tickCount = 0;
    uint32_t freePhysical = 0;  // low 32 bits of each memory count
    uint32_t freePageFile = 0;
    uint32_t freeVirtual = 0;
    int64_t freeDisk = -1;
    uint32_t processId = 0;
    uint32_t threadId = 0;
    uint64_t sleepPlusWake = 0;
};

MachineReadings ReadMachine(platform::MachineStateSource& source);

// The readings laid out at the offsets of the layout, before anything is hashed.
EntropyBlock LayOut(const MachineReadings& readings, EntropyLayout layout);

// Each 16-byte quarter replaced by its 5-round hash.
void HashQuarters(EntropyBlock& block);

// A finished block: the machine's readings laid out, 64 bytes from the OS random
// source XORed in (machine state alone is too predictable), each quarter hashed.
EntropyBlock CollectEntropy(EntropyLayout layout,
                            platform::MachineStateSource& source = platform::SystemMachineState());

}  // namespace quenzel::random
