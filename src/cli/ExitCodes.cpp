#include "cli/ExitCodes.h"

#include <exception>
#include <iostream>

#include "core/Errors.h"
#include "core/EscapeControls.h"

namespace quenzel::cli {

namespace {

int CodeOf(const Outcome& outcome) {
    if (outcome.readerGone) {
        return kExitReaderGone;  // nobody is left to read why
    }
    if (outcome.stopped) {
        std::cerr << "quenzel-cli: interrupted\n";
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
    return CodeOf(outcome);
}

}  // namespace quenzel::cli
