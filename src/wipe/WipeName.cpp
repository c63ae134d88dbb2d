#include "wipe/WipeName.h"

#include <cstdio>
#include <stdexcept>

#include "random/GlobalRandom.h"

namespace quenzel::wipe {

std::string WipeName() {
    auto* random = random::GlobalRandom();
    if (!random) {
        throw std::logic_error("The random source is not seeded");
    }
    char name[10];
    std::snprintf(name, sizeof name, "~%08X", random->NextDword());
    return name;
}

}  // namespace quenzel::wipe
