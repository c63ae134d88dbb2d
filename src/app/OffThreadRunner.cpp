/*
 * Starts the work on a thread and keeps the caller in a nested event loop, which shows the queued
 * reports until the closing call, posted last, quits it.
 */
#include "app/OffThreadRunner.h"

#include <QEventLoop>
#include <exception>
#include <thread>
#include <utility>

#include "app/QueuedFeedback.h"

namespace quenzel::app {

void OffThreadRunner::Run(const std::function<void(core::Feedback& out)>& work) {
    stop_ = false;
    running_ = true;
    ended_ = false;
    QueuedFeedback out(context_, window_, stop_);
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(out);
        } catch (...) {
            failure = std::current_exception();
        }
        // Behind every report of the work, so the loop ends after the last is shown.
        out.Post([this, &loop] {
            ended_ = true;
            if (onEnded_) {
                onEnded_();
            }
            loop.quit();
        });
    });
    loop.exec();
    // The closing call can run while the thread is still returning from Post; failure is read only
    // after the join.
    worker.join();
    running_ = false;
    ended_ = false;
    stop_ = false;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace quenzel::app
