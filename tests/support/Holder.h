#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quenzel::testing {

// Another process holding a file: with an exclusive flock, or merely open; or
// whatever takeHold does in it. It holds on until the Holder ends.
class Holder {
  public:
    Holder(const std::string& path, bool lock)
        : Holder([&path, lock] {
              const int fd = open(path.c_str(), O_RDONLY);
              if (lock)
                  flock(fd, LOCK_EX);
          }) {}
    explicit Holder(const std::function<void()>& takeHold) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        pid_ = fork();
        if (pid_ == 0) {
            takeHold();
            (void)!write(ready[1], "x", 1);
            pause();
            _exit(0);
        }
        char c;
        (void)!read(ready[0], &c, 1);
        close(ready[0]);
        close(ready[1]);
    }
    ~Holder() { End(); }
    // Killed: the kernel lets go of whatever it held.
    void End() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
};

}  // namespace quenzel::testing
