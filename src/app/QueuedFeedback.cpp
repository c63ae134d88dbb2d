/*
 * Packs each log, text and progress report with copies of its arguments and queues it to the UI
 * thread through Post, which limits how many may wait. The queued calls point back to this object,
 * so it must outlive the last of them; OffThreadRunner ensures this by looping until its closing
 * call has run.
 */
#include "app/QueuedFeedback.h"

#include <QMetaObject>

#include "core/Errors.h"

namespace quenzel::app {

QueuedFeedback::QueuedFeedback(QObject& context, core::Feedback& window,
                               const std::atomic<bool>& stop)
    : context_(context), window_(window), stop_(stop) {}

void QueuedFeedback::Post(std::function<void()> call) {
    {
        std::unique_lock lock(mutex_);
        // Not for the UI thread: with 256 calls pending it would wait for itself, as only that
        // thread lowers the count.
        drained_.wait(lock, [&] { return pending_ < kMostPending; });
        ++pending_;
    }
    QMetaObject::invokeMethod(
        &context_,
        [this, call = std::move(call)] {
            {
                const std::lock_guard lock(mutex_);
                // Lowered before the call runs, so one that lingers in a nested event loop does
                // not keep its place.
                --pending_;
            }
            drained_.notify_one();
            call();
        },
        Qt::QueuedConnection);
}

void QueuedFeedback::LogLine(const std::string& text) {
    Post([this, text] { window_.LogLine(text); });
}

void QueuedFeedback::ClearLog() {
    Post([this] { window_.ClearLog(); });
}

void QueuedFeedback::SetCounterText(const std::string& text) {
    Post([this, text] { window_.SetCounterText(text); });
}

void QueuedFeedback::SetStatusText(const std::string& text) {
    Post([this, text] { window_.SetStatusText(text); });
}

void QueuedFeedback::SetFileProgress(int64_t maximum, int64_t position) {
    Post([this, maximum, position] { window_.SetFileProgress(maximum, position); });
}

void QueuedFeedback::SetTotalProgress(int64_t maximum, int64_t position) {
    Post([this, maximum, position] { window_.SetTotalProgress(maximum, position); });
}

void QueuedFeedback::Pump() {
    // The window handles its own events meanwhile; here the command only learns of a stop.
    if (stop_.load()) {
        throw core::EInterrupted();
    }
}

}  // namespace quenzel::app
