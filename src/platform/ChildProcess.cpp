#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "core/SecureZero.h"

extern char** environ;

namespace quenzel::platform {

namespace {

class Pipe {
  public:
    Pipe() {
        if (pipe2(ends_, O_CLOEXEC) != 0) {
            ends_[0] = ends_[1] = -1;
        }
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool Open() const { return ends_[0] >= 0; }
    int Read() const { return ends_[0]; }
    int Write() const { return ends_[1]; }
    void Close(int end) {
        if (ends_[end] >= 0) {
            close(ends_[end]);
            ends_[end] = -1;
        }
    }

  private:
    int ends_[2];
};

// Starts argv with childStdin and childStdout (-1: /dev/null) and stderr to /dev/null.
std::optional<pid_t> Start(const std::vector<std::string>& argv, int childStdin, int childStdout) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (childStdin >= 0) {
        posix_spawn_file_actions_adddup2(&actions, childStdin, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (childStdout >= 0) {
        posix_spawn_file_actions_adddup2(&actions, childStdout, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    // Ignored here (SIGPIPE while feeding a child) is ignored there too unless reset.
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> words;
    for (const auto& word : argv) {
        words.push_back(const_cast<char*>(word.c_str()));
    }
    words.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, words[0], &actions, &attributes, words.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

using Clock = std::chrono::steady_clock;

// Between two looks at the deadline and the stop flag.
constexpr int kTickMilliseconds = 20;

// The limits as they apply from the start on.
class Watch {
  public:
    explicit Watch(const ProgramLimits& limits)
        : deadline_(Clock::now() + limits.time), limits_(limits) {}

    // Whether the program must be ended now; says why in end.
    bool Over(ProgramEnd& end) const {
        const auto now = Clock::now();
        if (!stopAt_ && limits_.stop && limits_.stop()) {
            stopAt_ = now + limits_.graceAfterStop;
        }
        if (stopAt_ && now >= *stopAt_) {
            end.stopped = true;
        } else if (now >= deadline_) {
            end.timedOut = true;
        }
        return end.stopped || end.timedOut;
    }

  private:
    Clock::time_point deadline_;
    const ProgramLimits& limits_;
    mutable std::optional<Clock::time_point> stopAt_;
};

// Waits for fd to be ready for events, a tick at a time, until watch says it is over.
bool Await(int fd, short events, const Watch& watch, ProgramEnd& end) {
    for (;;) {
        if (watch.Over(end)) {
            return false;
        }
        pollfd ready{fd, events, 0};
        if (poll(&ready, 1, kTickMilliseconds) > 0) {
            return true;
        }
    }
}

// Its exit code, once it has ended or been killed (its whole process group:
// a tool that forked a server of its own takes that with it).
void Reap(pid_t pid, const Watch& watch, ProgramEnd& end) {
    int status = 0;
    bool killed = end.stopped || end.timedOut;
    for (;;) {
        if (killed) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
        }
        const pid_t reaped = waitpid(pid, &status, killed ? 0 : WNOHANG);
        if (reaped == pid) {
            break;
        }
        if (reaped < 0 && errno != EINTR) {
            return;
        }
        if (reaped == 0) {
            killed = watch.Over(end);
            if (!killed) {
                poll(nullptr, 0, kTickMilliseconds);
            }
        }
    }
    if (!killed && WIFEXITED(status)) {
        end.exitCode = WEXITSTATUS(status);
    }
}

// All of input to fd, or as much as its reader takes before watch says it is
// over. SIGPIPE is held back meanwhile and the one a closed reader raises is
// taken off again, so that no handler mistakes it for the reader of this
// program's own output going away.
void Feed(int fd, std::span<const uint8_t> input, const Watch& watch, ProgramEnd& end) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    bool raised = false;
    while (!input.empty() && Await(fd, POLLOUT, watch, end)) {
        const ssize_t n = write(fd, input.data(), input.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0) {
            raised = errno == EPIPE;
            break;
        }
        input = input.subspan(static_cast<std::size_t>(n));
    }
    if (raised && !alreadyPending) {
        const timespec now{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

bool FoundOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) {
        return false;
    }
    const std::string folders = path;
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        // An empty entry is the current folder, as the shell reads PATH.
        const std::string folder = end == start ? "." : folders.substr(start, end - start);
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

ProgramEnd RunWithInput(const std::vector<std::string>& argv, std::span<const uint8_t> input,
                        const ProgramLimits& limits) {
    ProgramEnd end;
    const Watch watch(limits);
    Pipe pipe;
    if (!pipe.Open()) {
        return end;
    }
    const auto pid = Start(argv, pipe.Read(), -1);
    pipe.Close(0);
    if (!pid) {
        return end;
    }
    Feed(pipe.Write(), input, watch, end);
    pipe.Close(1);
    Reap(*pid, watch, end);
    return end;
}

ProgramOutput RunForOutput(const std::vector<std::string>& argv, std::span<uint8_t> into,
                           const ProgramLimits& limits) {
    ProgramOutput result;
    const Watch watch(limits);
    Pipe pipe;
    if (!pipe.Open()) {
        return result;
    }
    const auto pid = Start(argv, -1, pipe.Write());
    pipe.Close(1);
    if (!pid) {
        return result;
    }
    uint8_t spill[256];
    while (Await(pipe.Read(), POLLIN, watch, result)) {
        const bool full = result.size == into.size();
        uint8_t* target = full ? spill : into.data() + result.size;
        const std::size_t room = full ? sizeof spill : into.size() - result.size;
        const ssize_t n = read(pipe.Read(), target, room);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (full) {
            result.overflow = true;
        } else {
            result.size += static_cast<std::size_t>(n);
        }
    }
    // What went past the buffer may be a secret as well.
    core::SecureZero(spill, sizeof spill);
    pipe.Close(0);
    Reap(*pid, watch, result);
    return result;
}

}  // namespace quenzel::platform
