/*
 * Checks how readings of the machine's state become an entropy block, and when the global
 * generator exists. FakeMachine supplies fixed readings, ReadMachine gathers them and LayOut
 * places them in one of two orders; the fields checked fill 64 bytes without a gap in both.
 * CollectEntropy is then compared with the same steps done by hand. The last test depends on
 * order, since it seeds, uses and frees process-wide state.
 */
#include "random/Entropy.h"

#include <gtest/gtest.h>

#include <cstring>

#include "random/GlobalRandom.h"

namespace quenzel::random {
namespace {

// Fixed, recognisable readings; every source can be made to fail.
class FakeMachine : public platform::MachineStateSource {
  public:
    // Makes the optional sources return nothing and the memory query return false. The clock,
    // cycle, tick and id readings ignore it, so the failure test can check that one of them
    // survives.
    bool fail = false;
    // Switches OsRandomBytes from the constant randomFill to rand(), whose sequence moves on
    // between calls, so two collections get different bytes.
    bool random = false;
    uint8_t randomFill = 0;

    double LocalTime() override { return 46000.5; }
    std::optional<uint64_t> PerformanceCounter() override {
        return fail ? std::nullopt : std::optional<uint64_t>(0x1111111111111111);
    }
    uint64_t CycleCounter() override { return 0x2222222222222222; }
    uint32_t TickCount() override { return 0x33333333; }
    bool QueryMemoryStatus(platform::MemoryStatusRecord& r) override {
        // Cleared before the failure return, so a failed query hands back zeros and not whatever
        // the caller's record held.
        std::memset(&r, 0, sizeof r);
        r.Length = 64;
        if (fail)
            return false;
        r.AvailPhys = 0xAAAA'4444'4444'4444;  // only the low 32 bits enter the block
        r.AvailPageFile = 0x5555'5555;
        r.AvailVirtual = 0x7FFF'6666'6666;
        return true;
    }
    std::optional<int64_t> FreeDiskSpace() override {
        return fail ? std::nullopt : std::optional<int64_t>(0x0777777777777777);
    }
    uint32_t ProcessId() override { return 0x88888888; }
    uint32_t ThreadId() override { return 0x99999999; }
    std::optional<uint64_t> LastSleepTime() override {
        return fail ? std::nullopt : std::optional<uint64_t>(0x0A00000000000000);
    }
    std::optional<uint64_t> LastWakeTime() override {
        return fail ? std::nullopt : std::optional<uint64_t>(0x000000000000000B);
    }
    void OsRandomBytes(uint8_t* buffer, size_t count) override {
        for (size_t i = 0; i < count; ++i) {
            buffer[i] = random ? static_cast<uint8_t>(rand()) : randomFill;
        }
    }
};

// Copies the bytes out instead of casting the pointer, so alignment and aliasing do not matter.
// The caller must keep offset + sizeof(T) within the block.
template <typename T>
T At(const EntropyBlock& block, size_t offset) {
    T value;
    std::memcpy(&value, block.data() + offset, sizeof(T));
    return value;
}

TEST(Entropy, StartUpLayout) {
    FakeMachine machine;
    const auto b = LayOut(ReadMachine(machine), EntropyLayout::StartUp);
    EXPECT_EQ(At<uint64_t>(b, 0), 0x0A0000000000000Bu);  // sleep plus wake
    EXPECT_EQ(At<uint64_t>(b, 8), 0x2222222222222222u);
    EXPECT_EQ(At<uint64_t>(b, 16), 0x1111111111111111u);
    EXPECT_EQ(At<double>(b, 24), 46000.5);
    EXPECT_EQ(At<int64_t>(b, 32), 0x0777777777777777);
    EXPECT_EQ(At<uint32_t>(b, 40), 0x88888888u);
    EXPECT_EQ(At<uint32_t>(b, 44), 0x55555555u);
    EXPECT_EQ(At<uint32_t>(b, 48), 0x99999999u);
    EXPECT_EQ(At<uint32_t>(b, 52), 0x44444444u);
    EXPECT_EQ(At<uint32_t>(b, 56), 0x33333333u);
    // The low half of 0x7FFF66666666; the upper 0x7FFF is dropped.
    EXPECT_EQ(At<uint32_t>(b, 60), 0x66666666u);
    EXPECT_EQ(b[0], 0x0B);  // little-endian
}

TEST(Entropy, DialogLayout) {
    FakeMachine machine;
    const auto b = LayOut(ReadMachine(machine), EntropyLayout::Dialog);
    EXPECT_EQ(At<double>(b, 0), 46000.5);
    EXPECT_EQ(At<uint64_t>(b, 8), 0x1111111111111111u);
    EXPECT_EQ(At<uint32_t>(b, 16), 0x33333333u);
    EXPECT_EQ(At<uint32_t>(b, 20), 0x44444444u);
    EXPECT_EQ(At<uint32_t>(b, 24), 0x55555555u);
    EXPECT_EQ(At<uint32_t>(b, 28), 0x66666666u);
    EXPECT_EQ(At<uint32_t>(b, 32), 0x99999999u);
    EXPECT_EQ(At<uint32_t>(b, 36), 0x88888888u);
    EXPECT_EQ(At<uint64_t>(b, 40), 0x2222222222222222u);
    EXPECT_EQ(At<int64_t>(b, 48), 0x0777777777777777);
    EXPECT_EQ(At<uint64_t>(b, 56), 0x0A0000000000000Bu);
}

TEST(Entropy, FailingSourcesGiveZeroAndFreeDiskMinusOne) {
    FakeMachine machine;
    machine.fail = true;
    const auto start = LayOut(ReadMachine(machine), EntropyLayout::StartUp);
    EXPECT_EQ(At<uint64_t>(start, 0), 0u);
    EXPECT_EQ(At<uint64_t>(start, 16), 0u);
    // Zero would read as a full disk, so a failed disk query shows as -1 where the other failed
    // sources show 0.
    EXPECT_EQ(At<int64_t>(start, 32), -1);
    for (size_t offset : {44u, 52u, 60u}) {
        EXPECT_EQ(At<uint32_t>(start, offset), 0u) << offset;
    }
    // What still varies is still there.
    EXPECT_EQ(At<uint64_t>(start, 8), 0x2222222222222222u);
    const auto dialog = LayOut(ReadMachine(machine), EntropyLayout::Dialog);
    for (size_t offset : {20u, 24u, 28u}) {
        EXPECT_EQ(At<uint32_t>(dialog, offset), 0u) << offset;
    }
    EXPECT_EQ(At<int64_t>(dialog, 48), -1);
}

TEST(Entropy, OsRandomBytesAreMixedInBeforeHashing) {
    FakeMachine machine;
    auto expected = LayOut(ReadMachine(machine), EntropyLayout::StartUp);
    // The expected block gets 0x5A into each byte first and is hashed second. Mixing after the
    // hash would give other bytes, so the comparison pins down the order.
    for (auto& b : expected)
        b ^= 0x5A;
    HashQuarters(expected);
    machine.randomFill = 0x5A;
    EXPECT_EQ(CollectEntropy(EntropyLayout::StartUp, machine), expected);

    // Two collections on the same machine state differ because of the OS bytes.
    machine.random = true;
    EXPECT_NE(CollectEntropy(EntropyLayout::StartUp, machine),
              CollectEntropy(EntropyLayout::StartUp, machine));
    // And on this machine, for real.
    EXPECT_NE(CollectEntropy(EntropyLayout::Dialog), CollectEntropy(EntropyLayout::Dialog));
}

TEST(GlobalRandom, LivesFromSeedingToShutdownAndGeneratorsDiffer) {
    // Holds only while nothing earlier in this process has seeded the global generator. The
    // FreeGlobalRandom below puts that state back.
    EXPECT_EQ(GlobalRandom(), nullptr);
    SeedGlobalRandom();
    ASSERT_NE(GlobalRandom(), nullptr);
    EXPECT_EQ(GlobalRandom()->WarmUp(), 65536);
    auto first = SeedKeygenRandom();
    auto second = SeedKeygenRandom();
    // Twice the warm-up of the global generator, 131072 against 65536.
    EXPECT_EQ(first->WarmUp(), 131072);
    EXPECT_NE(first->NextQword(), second->NextQword());
    FreeGlobalRandom();
    EXPECT_EQ(GlobalRandom(), nullptr);
}

}  // namespace
}  // namespace quenzel::random
