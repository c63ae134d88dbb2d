#pragma once

#include <functional>

#include "core/Dialogs.h"
#include "core/Translate.h"

namespace quenzel::app {

// Runs the window's commands one at a time. A command keeps the window alive
// while it works, so a second click could otherwise start another in the middle
// of the first; that click is refused with a notice. No exception leaves a
// command: it is shown in the standard error box and the window goes on.
class CommandGuard {
  public:
    explicit CommandGuard(core::Dialogs& dialogs) : dialogs_(dialogs) {}

    void Run(const std::function<void()>& command);
    bool Busy() const { return busy_; }
    void RefuseWhileBusy();

  private:
    core::Dialogs& dialogs_;
    bool busy_ = false;
};

inline constexpr const char* kBusyNotice =
    core::TrLater("Please wait until the running operation has finished.");
// Escape or closing the window while a command works.
inline constexpr const char* kStopQuestion = core::TrLater(
    "Stop the running operation? The files being worked on are finished or restored first.");

}  // namespace quenzel::app
