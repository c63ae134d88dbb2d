/*
 * Holds two process-wide folder strings, both empty until a caller assigns them.
 */
#include "core/ProcessPaths.h"

namespace quenzel::core {

std::string& ExeDir() {
    static std::string folder;
    return folder;
}

std::string& TempDir() {
    static std::string folder;
    return folder;
}

}  // namespace quenzel::core
