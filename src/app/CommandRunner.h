#pragma once

#include <QObject>
#include <functional>

#include "app/CommandGuard.h"
#include "app/OffThreadRunner.h"
#include "core/Dialogs.h"
#include "core/Feedback.h"
#include "core/RunWork.h"

namespace quenzel::app {

// Runs the window's commands: one at a time, their work off the UI thread, and
// the stop. A command asks its questions on the UI thread, then hands its work
// to OffThread(); meanwhile the window handles its events, and Escape or closing
// the window asks whether to stop.
class CommandRunner {
  public:
    // context: an object on the UI thread; window: where the work's reports are shown.
    CommandRunner(core::Dialogs& dialogs, QObject& context, core::Feedback& window);

    // A second command while one runs is refused with a notice; no exception
    // leaves a command (see CommandGuard).
    void Run(const std::function<void()>& command);
    // A command the user gave: it starts with empty status panels, since what
    // the last one left there is no longer true. One refused while another
    // runs leaves them to it.
    void RunCommand(const std::function<void()>& command);
    // Inside a command: runs work off the UI thread and returns once it has
    // ended and all it reported is shown.
    void RunOffThread(const core::Work& work);
    core::RunWork OffThread() {
        return [this](const core::Work& work) { RunOffThread(work); };
    }

    bool Busy() const { return guard_.Busy(); }
    // True while work runs off the UI thread, until it has ended.
    bool Working() const { return offThread_.Running() && !offThread_.Ended(); }

    // Escape while work runs: asks whether to stop it and, on Yes, asks it to.
    // A question still open when the work ends closes itself, and nothing is stopped.
    bool AskToStop();
    // The window is asked to close while a command runs: a command waiting on a
    // dialog keeps it open with a notice; work off the UI thread is asked whether
    // to stop, and on Yes closeAfterwards runs once the command has ended.
    void CloseWhenStopped(std::function<void()> closeAfterwards);

  private:
    void WorkEnded();

    core::Dialogs& dialogs_;
    QObject& context_;
    core::Feedback& window_;
    CommandGuard guard_;
    OffThreadRunner offThread_;
    bool asking_ = false;  // the stop question is open
    std::function<void()> closeAfterwards_;
};

}  // namespace quenzel::app
