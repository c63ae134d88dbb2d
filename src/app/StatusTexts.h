#pragma once

#include "core/Translate.h"

namespace quenzel::app {

// What the window itself writes in its status panel, translated where shown. The
// panel has a fixed width: every text, in every language, fits it.
inline constexpr const char* kWaitingStatus = core::TrLater("Waiting");
inline constexpr const char* kPasswordSetStatus = core::TrLater("Password set");
inline constexpr const char* kUnsavedStatus = core::TrLater("Unsaved changes");
inline constexpr const char* kClipboardWaitsStatus = core::TrLater("Clipboard clears when focused");
inline constexpr const char* kClipboardClearedStatus = core::TrLater("Clipboard cleared");
inline constexpr const char* kWindowStatusTexts[] = {kWaitingStatus, kPasswordSetStatus,
                                                     kUnsavedStatus, kClipboardWaitsStatus,
                                                     kClipboardClearedStatus};

}  // namespace quenzel::app
