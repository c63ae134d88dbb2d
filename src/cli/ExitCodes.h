#pragma once

#include <functional>

namespace quenzel::cli {

enum ExitCode : int {
    kExitDone = 0,
    kExitError = 1,
    kExitUsage = 2,
    kExitWrongPassword = 3,  // or not enciphered; for check: some file is not eligible
    kExitPartly = 4,         // some files skipped, locked or failing their CRC
    kExitInterrupted = 130,
    kExitReaderGone = 141,  // as a program killed by SIGPIPE, and as quietly
};

// What a command came to, in the terms its exit code is chosen by.
struct Outcome {
    bool stopped = false;        // Ctrl-C or SIGTERM ended it
    bool readerGone = false;     // the reader of its standard output went away
    bool usage = false;          // what was asked cannot be done as given
    bool wrongPassword = false;  // or not enciphered; for check: some file is not eligible
    int done = 0;                // arguments worked through, in full or in part
    int failed = 0;              // arguments left as they were, for an error already told
    int partly = 0;              // files skipped, locked, failing their CRC, or not restored

    static Outcome Done() { return {}; }
    static Outcome Error() { return {.failed = 1}; }
    static Outcome Usage() { return {.usage = true}; }
    static Outcome WrongPassword() { return {.wrongPassword = true}; }
    static Outcome Partly(int count) { return {.partly = count}; }
};

// Runs a command to its exit code: an outcome by its worst part (interrupted,
// usage, wrong password, failed, partly done), or the exception that ended it,
// told on stderr. Whichever way it was interrupted, "quenzel-cli: interrupted"
// ends what stderr shows.
int ExitCodeOf(const std::function<Outcome()>& command);

}  // namespace quenzel::cli
