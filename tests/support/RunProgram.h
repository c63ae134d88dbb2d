#pragma once

#include <sys/wait.h>

#include <cstdlib>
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

}  // namespace quenzel::testing
