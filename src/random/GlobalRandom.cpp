/*
 * Seeds generators from a collected entropy block and holds the process-wide one. Both seeding
 * functions go through Seeded and differ in layout and warm-up count; the global one stays in
 * Instance, while the other belongs to the caller.
 */
#include "random/GlobalRandom.h"

#include "core/SecureZero.h"
#include "random/Entropy.h"

namespace quenzel::random {

namespace {

// The pointer is empty until the first seeding, and returning a reference lets callers replace or
// reset it.
std::unique_ptr<crypto::TZORVEK>& Instance() {
    static std::unique_ptr<crypto::TZORVEK> instance;
    return instance;
}

std::unique_ptr<crypto::TZORVEK> Seeded(EntropyLayout layout, int warmUp,
                                        platform::MachineStateSource& source) {
    EntropyBlock block = CollectEntropy(layout, source);
    auto generator = std::make_unique<crypto::TZORVEK>(
        crypto::TZORVEK::CreateFromKey(block.data(), 64, false, warmUp));
    // The block is the generator's key, so it is wiped from the stack.
    core::SecureZeroObject(block);
    return generator;
}

}  // namespace

crypto::TZORVEK* GlobalRandom() {
    return Instance().get();
}

void SeedGlobalRandom(platform::MachineStateSource& source) {
    // Seeding again destroys the previous generator, so pointers obtained earlier from
    // GlobalRandom become invalid.
    Instance() = Seeded(EntropyLayout::StartUp, 65536, source);
}

void FreeGlobalRandom() {
    Instance().reset();
}

std::unique_ptr<crypto::TZORVEK> SeedKeygenRandom(platform::MachineStateSource& source) {
    return Seeded(EntropyLayout::Dialog, 131072, source);
}

}  // namespace quenzel::random
