#include "app/CommandRunner.h"

#include <QTimer>
#include <utility>

namespace quenzel::app {

CommandRunner::CommandRunner(core::Dialogs& dialogs, QObject& context, core::Feedback& window)
    : dialogs_(dialogs),
      context_(context),
      window_(window),
      guard_(dialogs),
      offThread_(context, window) {
    offThread_.SetOnEnded([this] { WorkEnded(); });
}

void CommandRunner::Run(const std::function<void()>& command) {
    guard_.Run(command);
    if (!guard_.Busy() && closeAfterwards_) {
        // After the handler that ran the command has returned.
        QTimer::singleShot(0, &context_, std::exchange(closeAfterwards_, nullptr));
    }
}

void CommandRunner::RunCommand(const std::function<void()>& command) {
    if (!guard_.Busy()) {
        window_.SetCounterText("");
        window_.SetStatusText("");
    }
    Run(command);
}

void CommandRunner::RunOffThread(const core::Work& work) {
    offThread_.Run(work);
}

bool CommandRunner::AskToStop() {
    asking_ = true;
    const bool yes = dialogs_.Confirm(core::Tr(kStopQuestion));
    asking_ = false;
    if (!yes || !Working()) {
        return false;
    }
    offThread_.RequestStop();
    return true;
}

void CommandRunner::CloseWhenStopped(std::function<void()> closeAfterwards) {
    if (!Working()) {
        guard_.RefuseWhileBusy();  // a dialog of the command is open
    } else if (AskToStop()) {
        closeAfterwards_ = std::move(closeAfterwards);  // once the files in flight are done
    }
}

// The work ended while the question was open: there is nothing left to stop.
void CommandRunner::WorkEnded() {
    if (asking_) {
        dialogs_.WithdrawQuestion();
    }
}

}  // namespace quenzel::app
