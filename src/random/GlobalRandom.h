#pragma once

#include <memory>

#include "crypto/Zorvek.h"
#include "platform/MachineState.h"

namespace quenzel::random {

// The process-wide generator: seeded first thing at start-up, freed at shutdown.
// Empty (nullptr) before and after.
crypto::TZORVEK* GlobalRandom();
void SeedGlobalRandom(platform::MachineStateSource& source = platform::SystemMachineState());
void FreeGlobalRandom();

// A freshly seeded generator for the password generator dialog.
std::unique_ptr<crypto::TZORVEK> SeedKeygenRandom(
    platform::MachineStateSource& source = platform::SystemMachineState());

}  // namespace quenzel::random
