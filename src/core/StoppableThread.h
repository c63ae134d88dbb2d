#pragma once

#include <stop_token>
#include <thread>
#include <utility>

namespace quenzel::core {

// A producer's thread: its body gets a stop token, and the thread is asked to
// stop and joined at the latest when this goes. An owner whose destructor must
// clean up after the thread (zero its buffers, retire its records) calls Stop()
// first; declared last among the owner's members, it goes before what it reads.
class StoppableThread {
  public:
    template <typename Body>
    explicit StoppableThread(Body&& body) : thread_(std::forward<Body>(body)) {}
    ~StoppableThread() { Stop(); }
    StoppableThread(const StoppableThread&) = delete;
    StoppableThread& operator=(const StoppableThread&) = delete;

    // Asks the body to stop and waits until it has returned; once is enough.
    void Stop() {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }

  private:
    std::jthread thread_;
};

}  // namespace quenzel::core
