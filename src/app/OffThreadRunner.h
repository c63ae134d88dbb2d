#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <utility>

#include "core/Feedback.h"

namespace quenzel::app {

// Runs a command's work on a thread of its own. The UI thread meanwhile goes on
// handling its events (the window repaints, the log scrolls, the bars move) and
// gets everything the work reports, in order; Run returns once the work has
// ended and all of it is shown, and raises what the work raised.
class OffThreadRunner {
  public:
    OffThreadRunner(QObject& context, core::Feedback& window)
        : context_(context), window_(window) {}

    void Run(const std::function<void(core::Feedback& out)>& work);
    bool Running() const { return running_; }
    // The work has ended; Run returns once the UI thread is back in its loop.
    bool Ended() const { return ended_; }
    // Called on the UI thread as soon as the work has ended and its reports are
    // shown, even while a nested dialog holds the UI thread.
    void SetOnEnded(std::function<void()> onEnded) { onEnded_ = std::move(onEnded); }
    // From now until the work ends, its Pump throws core::EInterrupted.
    void RequestStop() { stop_ = true; }

  private:
    QObject& context_;
    core::Feedback& window_;
    std::atomic<bool> stop_{false};
    bool running_ = false;
    bool ended_ = false;
    std::function<void()> onEnded_;
};

}  // namespace quenzel::app
