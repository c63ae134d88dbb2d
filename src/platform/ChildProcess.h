#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quenzel::platform {

// Other programs run by their argument vector, found on PATH, never through a
// shell. Each runs in a process group of its own, so that Ctrl-C on the terminal
// reaches this program only; standard error goes to /dev/null.

// Whether PATH names an executable file called name.
bool FoundOnPath(const std::string& name);

// How long a program may run, and what else ends it early (an interruption):
// then it is killed, with whatever it started, and reaped.
struct ProgramLimits {
    std::chrono::milliseconds time{std::chrono::seconds(10)};
    std::function<bool()> stop;
    // Once stop says so, the program may still end on its own this long: a
    // tool in the middle of its work finishes it rather than leave it half done.
    std::chrono::milliseconds graceAfterStop{std::chrono::seconds(1)};
};

struct ProgramEnd {
    int exitCode = -1;      // -1 when it could not be started or ended by a signal
    bool timedOut = false;  // killed when its time was up
    bool stopped = false;   // killed after limits.stop said so
};

// Runs argv with input on its standard input (through a pipe, so that it never
// shows as an argument) and standard output to /dev/null. A program that stops
// reading early gets the rest of input no more; no SIGPIPE reaches this one.
ProgramEnd RunWithInput(const std::vector<std::string>& argv, std::span<const uint8_t> input,
                        const ProgramLimits& limits = {});

struct ProgramOutput : ProgramEnd {
    std::size_t size = 0;   // bytes put into the buffer
    bool overflow = false;  // it wrote more than the buffer holds; the rest was dropped
};

// Runs argv with standard input from /dev/null and reads its standard output
// into into, which the caller keeps in secret memory when it may hold a secret.
ProgramOutput RunForOutput(const std::vector<std::string>& argv, std::span<uint8_t> into,
                           const ProgramLimits& limits = {});

}  // namespace quenzel::platform
