#include "core/Errors.h"

#include <cerrno>
#include <cstring>

#include "core/EscapeControls.h"

namespace quenzel::core {

EFileError EFileError::FromErrno(const std::string& action, const std::string& path, int error) {
    return EFileError(
        path, "Cannot " + action + " \"" + EscapeControls(path) + "\": " + std::strerror(error),
        error);
}

EFileError EFileError::InUse(const std::string& path) {
    return EFileError(
        path, "Cannot open \"" + EscapeControls(path) + "\": it is in use by another program",
        EWOULDBLOCK);
}

bool EFileError::IsInUse() const {
    return code_ == EWOULDBLOCK;
}

}  // namespace quenzel::core
