/*
 * Builds file errors by translating the message before filling it in, since the catalogue knows
 * only the text with its placeholders.
 */
#include "core/Errors.h"

#include <cerrno>
#include <cstring>

#include "core/EscapeControls.h"
#include "core/Translate.h"

namespace quenzel::core {

EFileError EFileError::FromErrno(const std::string& action, const std::string& path, int error) {
    return EFileError(path, Fill(Tr(action.c_str()), {EscapeControls(path), std::strerror(error)}),
                      error);
}

EFileError EFileError::InUse(const std::string& path) {
    return EFileError(
        path,
        Fill(Tr("Cannot open \"%1\": it is in use by another program"), {EscapeControls(path)}),
        EWOULDBLOCK);
}

bool EFileError::IsInUse() const {
    // An error made by FromErrno with EWOULDBLOCK counts as well.
    return code_ == EWOULDBLOCK;
}

}  // namespace quenzel::core
