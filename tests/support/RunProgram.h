#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace quenzel::testing {

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Runs program with args in folder, feeding input on stdin (none: /dev/null).
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& folder, const std::string* input = nullptr) {
    TempDir io;
    std::string command = "cd " + ShellQuote(folder) + " && " + ShellQuote(program);
    for (const auto& a : args)
        command += " " + ShellQuote(a);
    if (input) {
        WriteFile(io.Path("in"), *input);
        command += " <" + ShellQuote(io.Path("in"));
    } else {
        command += " </dev/null";
    }
    command += " >" + ShellQuote(io.Path("out")) + " 2>" + ShellQuote(io.Path("err"));
    // setsid: no controlling terminal, so a password prompt cannot wait on one.
    const int status = std::system(("setsid -w sh -c " + ShellQuote(command)).c_str());
    ProgramResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto out = ReadFile(io.Path("out"));
    auto err = ReadFile(io.Path("err"));
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    return r;
}

// A program started in the background in a session of its own, with stdin from
// /dev/null and SIGINT and SIGTERM at their defaults whatever the test runner
// ignores; killed and reaped if it still runs when this goes.
class BackgroundProgram {
  public:
    BackgroundProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, io_.Path("out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, io_.Path("err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signalSet;
        sigemptyset(&signalSet);
        posix_spawnattr_setsigmask(&attributes, &signalSet);
        sigaddset(&signalSet, SIGINT);
        sigaddset(&signalSet, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &signalSet);
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundProgram() {
        if (Running()) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Bytes the program has passed to write calls so far, its output included;
    // -1 when the system does not tell.
    int64_t BytesWritten() const {
        std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
        std::string key;
        int64_t value = 0;
        while (io >> key >> value) {
            if (key == "wchar:")
                return value;
        }
        return -1;
    }

    // Reaps the program when it has ended, so its pid is never signalled after.
    bool Running() {
        if (pid_ > 0 && !ended_)
            Reap(WNOHANG);
        return pid_ > 0 && !ended_;
    }

    // exitCode is -1 when the program did not exit by itself (a signal ended it).
    ProgramResult Wait() {
        if (pid_ > 0 && !ended_)
            Reap(0);
        ProgramResult r;
        r.exitCode = exitCode_;
        auto out = ReadFile(io_.Path("out"));
        auto err = ReadFile(io_.Path("err"));
        r.out.assign(out.begin(), out.end());
        r.err.assign(err.begin(), err.end());
        return r;
    }

  private:
    void Reap(int options) {
        int status = 0;
        pid_t done;
        do {
            done = waitpid(pid_, &status, options);
        } while (done < 0 && errno == EINTR);
        if (done == pid_) {
            ended_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else if (done < 0) {
            ended_ = true;  // no child left to wait for
        }
    }

    TempDir io_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
    bool ended_ = false;
};

}  // namespace quenzel::testing
