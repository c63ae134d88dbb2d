#include "app/CommandGuard.h"

#include <exception>

namespace quenzel::app {

void CommandGuard::RefuseWhileBusy() {
    dialogs_.ShowNotice(kBusyNotice, core::NoticeKind::Warning);
}

void CommandGuard::Run(const std::function<void()>& command) {
    if (busy_) {
        RefuseWhileBusy();
        return;
    }
    busy_ = true;
    try {
        command();
    } catch (const std::exception& e) {
        busy_ = false;
        dialogs_.ShowNotice(e.what(), core::NoticeKind::Error);
        return;
    } catch (...) {
        busy_ = false;
        dialogs_.ShowNotice("Unknown error", core::NoticeKind::Error);
        return;
    }
    busy_ = false;
}

}  // namespace quenzel::app
