/*
 * Guards commands with a single flag, which also catches a command started from inside another,
 * and turns exceptions into error boxes.
 */
#include "app/CommandGuard.h"

#include <exception>

#include "core/EscapeControls.h"

namespace quenzel::app {

void CommandGuard::RefuseWhileBusy() {
    dialogs_.ShowNotice(core::Tr(kBusyNotice), core::NoticeKind::Warning);
}

void CommandGuard::Run(const std::function<void()>& command) {
    if (busy_) {
        RefuseWhileBusy();
        return;
    }
    busy_ = true;
    try {
        command();
        busy_ = false;
    } catch (const std::exception& e) {
        // Lowered before the box opens, so a command started while it shows is not refused.
        busy_ = false;
        dialogs_.ShowNotice(core::EscapeControls(e.what()), core::NoticeKind::Error);
    } catch (...) {
        busy_ = false;
        dialogs_.ShowNotice(core::Tr("Unknown error"), core::NoticeKind::Error);
    }
}

}  // namespace quenzel::app
