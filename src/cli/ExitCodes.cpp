#include "cli/ExitCodes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include "core/Errors.h"
#include "core/EscapeControls.h"
#include "core/Translate.h"

#include "cli/Interrupt.h"

namespace quenzel::cli {

namespace {

int CodeOf(const Outcome& outcome) {
    if (outcome.readerGone) {
        return kExitReaderGone;  // nobody is left to read why
    }
    if (outcome.stopped) {
        // Translators: the last line of a command stopped by Ctrl-C.
        std::cerr << "quenzel-cli: " << core::Tr("interrupted") << "\n";
        return kExitInterrupted;
    }
    if (outcome.usage) {
        return kExitUsage;
    }
    if (outcome.wrongPassword) {
        return kExitWrongPassword;
    }
    if (outcome.failed > 0) {
        return outcome.done > 0 ? kExitPartly : kExitError;
    }
    return outcome.partly > 0 ? kExitPartly : kExitDone;
}

// Output lost to a full disk or a bad descriptor must not pass for done. A reader
// that went away (EPIPE) stops the command as Ctrl-C does, and is told so there.
bool OutputLost() {
    std::cout.flush();
    errno = 0;
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) || std::cout.fail();
    const int error = errno;
    if (!failed || error == EPIPE || Interrupted()) {
        return false;
    }
    std::cerr << "quenzel-cli: " << core::Tr("cannot write the output")
              << (error ? std::string(": ") + std::strerror(error) : std::string()) << "\n";
    return true;
}

}  // namespace

int ExitCodeOf(const std::function<Outcome()>& command) {
    Outcome outcome;
    try {
        outcome = command();
    } catch (const core::EInterrupted&) {
        outcome = {.stopped = true};
    } catch (const std::exception& e) {
        std::cerr << "quenzel-cli: " << core::EscapeControls(e.what()) << "\n";
        return kExitError;
    }
    if (OutputLost() && !outcome.stopped) {
        return kExitError;
    }
    return CodeOf(outcome);
}

}  // namespace quenzel::cli
