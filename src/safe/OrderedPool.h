#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quenzel::safe {

// Runs jobs on worker threads and hands their results back in the order the jobs
// were given. Each thread makes its own work function (and with it whatever it
// keeps between jobs) on its first job. A job that throws rethrows from Take.
template <typename Job, typename Result>
class OrderedPool {
  public:
    using Work = std::function<Result(const Job&)>;

    OrderedPool(int threads, std::function<Work()> makeWork) : makeWork_(std::move(makeWork)) {
        try {
            for (int i = 0; i < threads; ++i) {
                threads_.emplace_back([this] { Run(); });
            }
        } catch (...) {
            Stop();
            throw;
        }
    }
    ~OrderedPool() { Stop(); }
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    void Give(Job job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.emplace_back(std::move(job));
        }
        ready_.notify_one();
    }

    // Jobs given and not yet taken.
    std::size_t Waiting() const {
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }

    // The result of the oldest job not yet taken; waits for it.
    Result Take() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return jobs_.front().finished; });
        Entry entry = std::move(jobs_.front());
        jobs_.pop_front();
        if (entry.error) {
            std::rethrow_exception(entry.error);
        }
        return std::move(*entry.result);
    }

  private:
    struct Entry {
        explicit Entry(Job given) : job(std::move(given)) {}
        Job job;
        bool started = false, finished = false;
        std::optional<Result> result;
        std::exception_ptr error;
    };

    Entry* NextJob() {
        for (Entry& entry : jobs_) {
            if (!entry.started) {
                return &entry;
            }
        }
        return nullptr;
    }

    void Run() {
        std::optional<Work> work;
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return stop_ || NextJob() != nullptr; });
            if (stop_) {
                return;
            }
            Entry& entry = *NextJob();  // a list keeps it in place while unlocked
            entry.started = true;
            lock.unlock();
            std::optional<Result> result;
            std::exception_ptr error;
            try {
                if (!work) {
                    work.emplace(makeWork_());
                }
                result.emplace((*work)(entry.job));
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            entry.result = std::move(result);
            entry.error = error;
            entry.finished = true;
            done_.notify_all();
        }
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        ready_.notify_all();
        for (auto& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

    std::function<Work()> makeWork_;
    mutable std::mutex mutex_;
    std::condition_variable ready_, done_;
    std::list<Entry> jobs_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace quenzel::safe
