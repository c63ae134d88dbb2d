#include "core/Errors.h"

#include <cstring>

namespace quenzel::core {

EFileError EFileError::FromErrno(const std::string& action, const std::string& path, int error) {
    return EFileError(path, "Cannot " + action + " \"" + path + "\": " + std::strerror(error));
}

}  // namespace quenzel::core
