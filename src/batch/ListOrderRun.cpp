#include "batch/ListOrderRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Errors.h"

namespace quenzel::batch {

namespace {

bool IsInterruption(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const core::EInterrupted&) {
        return true;
    } catch (...) {
        return false;
    }
}

// One Feedback call, kept until the item's turn comes.
struct Report {
    enum Kind { Log, Clear, Counter, Status, FileProgress, TotalProgress, Pump } kind;
    std::string text;
    int64_t maximum = 0;
    int64_t position = 0;
};

void Replay(const Report& report, core::Feedback& feedback) {
    switch (report.kind) {
        case Report::Log:
            feedback.LogLine(report.text);
            break;
        case Report::Clear:
            feedback.ClearLog();
            break;
        case Report::Counter:
            feedback.SetCounterText(report.text);
            break;
        case Report::Status:
            feedback.SetStatusText(report.text);
            break;
        case Report::FileProgress:
            feedback.SetFileProgress(report.maximum, report.position);
            break;
        case Report::TotalProgress:
            feedback.SetTotalProgress(report.maximum, report.position);
            break;
        case Report::Pump:
            feedback.Pump();
            break;
    }
}

// How far the workers may run ahead of the item being reported: bounds the
// reports held back, and the files done beyond one that fails. With many
// workers on few cores the reporting thread waits its turn for a core, and the
// workers must not wait for it in turn.
constexpr size_t kLeastAhead = 64;
constexpr size_t kAheadPerWorker = 8;
// How long reports may wait before the reporting thread passes them on: it
// looks by itself this often, as waking it for each small file that ends costs
// a round trip between cores each time, more than the file's own work with
// one worker.
constexpr auto kReportLatency = std::chrono::milliseconds(10);

class Run {
  public:
    Run(size_t count, const std::function<void(size_t, core::Feedback&)>& work)
        : work_(work), items_(count) {}

    ~Run() {
        StopFrom(0);
        for (auto& worker : workers_) {
            worker.join();
        }
    }

    void Start(int workers) {
        const auto n = std::min<size_t>(static_cast<size_t>(std::max(workers, 1)), items_.size());
        running_ = n;
        mostAhead_ = std::max(kLeastAhead, kAheadPerWorker * n);
        for (size_t w = 0; w < n; ++w) {
            workers_.emplace_back([this] { Work(); });
        }
    }

    bool Emit(core::Feedback& feedback, const std::function<void(size_t)>& afterItem);

  private:
    struct Item {
        std::vector<Report> reports;
        bool finished = false;
        std::exception_ptr error;
    };

    // What a worker's item reports: kept for the emitting thread. Its Pump is
    // where a long file learns that the run is stopping.
    class ItemFeedback : public core::Feedback {
      public:
        ItemFeedback(Run& run, size_t index) : run_(run), index_(index) {}
        void LogLine(const std::string& text) override { Add({Report::Log, text}); }
        void ClearLog() override { Add({Report::Clear, {}}); }
        void SetCounterText(const std::string& text) override { Add({Report::Counter, text}); }
        void SetStatusText(const std::string& text) override { Add({Report::Status, text}); }
        void SetFileProgress(int64_t maximum, int64_t position) override {
            moreToCome_ = position < maximum;
            Add({Report::FileProgress, {}, maximum, position});
        }
        void SetTotalProgress(int64_t maximum, int64_t position) override {
            Add({Report::TotalProgress, {}, maximum, position});
        }
        void Pump() override {
            // A file with nothing left to do is finished rather than rolled back.
            if (moreToCome_ && index_ >= run_.stopFrom_.load()) {
                throw core::EInterrupted();
            }
            Add({Report::Pump, {}});
        }

      private:
        // The reporting thread comes by for it (see kReportLatency), but is
        // woken at the pumps in the middle of a long file: its bars move as it
        // goes, and a stop asked meanwhile reaches it before its end.
        void Add(Report report) {
            const bool midway = report.kind == Report::Pump && moreToCome_;
            {
                const std::lock_guard lock(run_.mutex_);
                run_.items_[index_].reports.push_back(std::move(report));
            }
            if (midway) {
                run_.changed_.notify_all();
            }
        }
        Run& run_;
        size_t index_;
        bool moreToCome_ = false;
    };

    // Items from index on are not started, and those in flight are rolled back
    // where they can be; the ones before it finish.
    void StopFrom(size_t index) {
        {
            // Under the lock, so that a worker about to wait cannot miss it.
            const std::lock_guard lock(mutex_);
            if (index < stopFrom_.load()) {
                stopFrom_ = index;
            }
        }
        changed_.notify_all();
        room_.notify_all();
    }

    void Work() {
        for (;;) {
            size_t index = 0;
            {
                // Taking an item and looking at the stop together: the started
                // items are always the first ones of the list.
                std::unique_lock lock(mutex_);
                auto room = [&] {
                    return next_ < reported_ + mostAhead_ || next_ >= stopFrom_.load() ||
                           next_ >= items_.size();
                };
                if (!room()) {
                    // Out of room: the reporting thread is to make some now, not
                    // at its next look.
                    changed_.notify_all();
                    room_.wait(lock, room);
                }
                if (next_ >= stopFrom_.load() || next_ >= items_.size()) {
                    lock.unlock();
                    room_.notify_all();  // the other waiting workers end too
                    break;
                }
                index = next_++;
            }
            std::exception_ptr error;
            try {
                ItemFeedback out(*this, index);
                work_(index, out);
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                items_[index].finished = true;
                items_[index].error = error;
            }
            if (error) {
                // The items before a failure finish, so that up to it the run is
                // what one worker would have done. (This wakes the reporting thread.)
                StopFrom(index + 1);
            }
        }
        {
            const std::lock_guard lock(mutex_);
            --running_;
        }
        changed_.notify_all();
    }

    const std::function<void(size_t, core::Feedback&)>& work_;
    std::vector<Item> items_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    // Two, so that the reporting thread and the workers wake only for what
    // concerns them: with many workers per core, waking them all at each
    // reported item would cost more than the items.
    std::condition_variable changed_;  // for the reporting thread
    std::condition_variable room_;     // for workers waiting to run further ahead
    size_t next_ = 0;                  // the first item no worker has taken
    size_t reported_ = 0;              // the item whose reports are being passed on
    size_t running_ = 0;
    size_t mostAhead_ = kLeastAhead;
    std::atomic<size_t> stopFrom_{SIZE_MAX};
};

bool Run::Emit(core::Feedback& feedback, const std::function<void(size_t)>& afterItem) {
    std::exception_ptr itemError;
    std::exception_ptr pumpError;
    // A throwing Pump stops the run; the reports of the started items still follow,
    // without further pumps.
    auto pump = [&](size_t stopFrom) {
        if (pumpError) {
            return;
        }
        try {
            feedback.Pump();
        } catch (...) {
            pumpError = std::current_exception();
            StopFrom(stopFrom);
        }
    };
    for (size_t i = 0; i < items_.size(); ++i) {
        bool finished = false;
        std::exception_ptr error;
        std::unique_lock lock(mutex_);
        while (!finished) {
            while (!changed_.wait_for(lock, kReportLatency, [&] {
                const auto& item = items_[i];
                return !item.reports.empty() || item.finished ||
                       (i >= next_ && (i >= stopFrom_.load() || running_ == 0));
            })) {
            }
            if (i >= next_) {
                break;  // stopped before this item started
            }
            auto reports = std::move(items_[i].reports);
            items_[i].reports.clear();
            finished = items_[i].finished;
            error = items_[i].error;
            lock.unlock();
            for (const auto& report : reports) {
                if (report.kind == Report::Pump) {
                    pump(i);
                } else {
                    Replay(report, feedback);
                }
            }
            lock.lock();
        }
        if (!finished) {
            break;
        }
        reported_ = i + 1;
        lock.unlock();
        room_.notify_one();  // one more item may start
        if (!error) {
            afterItem(i);
            pump(i + 1);
        } else if (!IsInterruption(error)) {
            if (!itemError) {
                itemError = error;
            } else {
                // A second failure among the files in flight: its message is not lost.
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    feedback.LogLine(e.what());
                } catch (...) {
                }
            }
        }
    }
    if (itemError) {
        std::rethrow_exception(itemError);
    }
    if (pumpError && !IsInterruption(pumpError)) {
        std::rethrow_exception(pumpError);
    }
    return static_cast<bool>(pumpError);
}

}  // namespace

// Small files spend most of their time waiting for their flush, not on a core:
// with several files per core in flight the flushes overlap and the cores stay busy.
bool RunInListOrder(size_t count, int workers, core::Feedback& feedback,
                    const std::function<void(size_t i, core::Feedback& out)>& work,
                    const std::function<void(size_t i)>& afterItem) {
    Run run(count, work);
    run.Start(workers);
    return run.Emit(feedback, afterItem);
}

}  // namespace quenzel::batch
