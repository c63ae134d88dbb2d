#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/Feedback.h"

namespace quenzel::app {

// The Feedback a command off the UI thread reports through: every call is handed
// to the window's Feedback on the UI thread, in the order made. The command
// waits when the window is far behind, so the log and the bars stay close to
// the work and a stop takes effect near where the user saw it. Pump throws
// core::EInterrupted once a stop is asked.
class QueuedFeedback : public core::Feedback {
  public:
    // context: an object living on the UI thread; window: used only there.
    QueuedFeedback(QObject& context, core::Feedback& window, const std::atomic<bool>& stop);

    void LogLine(const std::string& text) override;
    void ClearLog() override;
    void SetCounterText(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void SetFileProgress(int64_t maximum, int64_t position) override;
    void SetTotalProgress(int64_t maximum, int64_t position) override;
    void Pump() override;

    // Hands call to the UI thread behind everything handed over before it.
    void Post(std::function<void()> call);

  private:
    static constexpr int kMostPending = 256;

    QObject& context_;
    core::Feedback& window_;
    const std::atomic<bool>& stop_;
    std::mutex mutex_;
    std::condition_variable drained_;
    int pending_ = 0;
};

}  // namespace quenzel::app
