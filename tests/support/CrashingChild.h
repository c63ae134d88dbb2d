#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/FaultyIo.h"

namespace quenzel::testing {

// Runs child in a forked process: it ends with 0 when child returns, 1 when
// child throws. Returns that exit code, or -1 when a signal ended it. Fork only
// from a process with no other thread running.
inline int RunInChild(const std::function<void()>& child) {
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            child();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs work in a child (see RunInChild) whose file layer ends it
// (kCrashExitCode) in place of its nth write, truncation or flush: the process
// dies there as if killed, with nothing unwound. With ioLog, the child appends
// one line per event it completed to that file (see ReadIoLog), unbuffered, so
// that the log survives the crash.
inline int RunCrashingAt(int64_t n, const std::function<void()>& work,
                         const std::string& ioLog = "") {
    return RunInChild([&] {
        FaultyIo io;
        if (!ioLog.empty()) {
            const int fd = open(ioLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
            io.Observe([fd](const FileIoEvent& event) {
                char line[64];
                const char kind = "WST"[event.kind];
                const int length = std::snprintf(line, sizeof line, "%c %lld %zu ", kind,
                                                 static_cast<long long>(event.offset), event.count);
                std::string text(line, static_cast<size_t>(length));
                text += event.path + "\n";
                (void)!write(fd, text.data(), text.size());
            });
        }
        io.CrashAtEvent(n);
        work();
    });
}

struct LoggedIo {
    FileIoEvent::Kind kind;
    int64_t offset;
    size_t count;
    std::string path;
};

// The events a child of RunCrashingAt logged, in the order they completed.
inline std::vector<LoggedIo> ReadIoLog(const std::string& ioLog) {
    std::vector<LoggedIo> events;
    std::ifstream in(ioLog);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        char kind = 0;
        LoggedIo event{};
        fields >> kind >> event.offset >> event.count;
        fields.get();  // the space before the path, which may hold spaces itself
        std::getline(fields, event.path);
        event.kind = kind == 'W'   ? FileIoEvent::Write
                     : kind == 'S' ? FileIoEvent::Sync
                                   : FileIoEvent::Truncate;
        events.push_back(std::move(event));
    }
    return events;
}

}  // namespace quenzel::testing
