#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quenzel::platform {

// Other programs run by their argument vector, found on PATH, never through a
// shell. Each runs in a process group of its own, so that Ctrl-C on the terminal
// reaches this program only; standard error goes to /dev/null.

// Whether PATH names an executable file called name.
bool FoundOnPath(const std::string& name);

// Runs argv with input on its standard input (through a pipe, so that it never
// shows as an argument) and standard output to /dev/null; its exit code, or -1
// when it could not be started or ended by a signal. A program that stops
// reading early gets the rest of input no more; no SIGPIPE reaches this one.
int RunWithInput(const std::vector<std::string>& argv, std::span<const uint8_t> input);

struct ProgramOutput {
    int exitCode = -1;      // as RunWithInput's
    std::size_t size = 0;   // bytes put into the buffer
    bool overflow = false;  // it wrote more than the buffer holds; the rest was dropped
};

// Runs argv with standard input from /dev/null and reads its standard output
// into into, which the caller keeps in secret memory when it may hold a secret.
ProgramOutput RunForOutput(const std::vector<std::string>& argv, std::span<uint8_t> into);

}  // namespace quenzel::platform
