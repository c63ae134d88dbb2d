#include "wipe/WipeName.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "random/GlobalRandom.h"

namespace quenzel::wipe {

std::string WipeName() {
    // The workers of a folder wipe draw from the one process-wide generator.
    static std::mutex drawing;
    const std::lock_guard lock(drawing);
    auto* random = random::GlobalRandom();
    if (!random) {
        throw std::logic_error("The random source is not seeded");
    }
    char name[10];
    std::snprintf(name, sizeof name, "~%08X", random->NextDword());
    return name;
}

}  // namespace quenzel::wipe
