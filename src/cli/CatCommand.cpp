/*
 * Adds the cat sub-command, which deciphers the named files one after the other straight to the
 * standard output descriptor. RunWithKey hands each path to DecipherToStream together with
 * WriteToStdout as the sink and a stop check, and collects the results in one Outcome. A file that
 * fails is reported on standard error and the next one is tried; only a reader that has gone away
 * ends the loop early with a normal return.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/KeyedCommand.h"
#include "core/Errors.h"
#include "core/EscapeControls.h"
#include "core/Translate.h"
#include "encipher/DecipherToStream.h"

namespace quenzel::cli {

namespace {

// All of count bytes to standard output; false when its reader has gone away.
bool WriteToStdout(const uint8_t* bytes, size_t count) {
    // write may take fewer bytes than asked, so the loop moves on by what was taken: of 100 bytes
    // with 60 written, the next call offers the last 40.
    while (count > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, count);
        if (n < 0) {
            // A signal that is not a request to stop, such as a change of window size, only cuts
            // the call short; nothing was written, so the same bytes are offered again.
            if (errno == EINTR && !Interrupted()) {
                continue;
            }
            if (errno == EINTR) {
                throw core::EInterrupted();
            }
            // A closed pipe is an ordinary end here (as with a pager that is quit), hence a result
            // and not an error. The errno is seen only while SIGPIPE does not end the process.
            if (errno == EPIPE) {
                return false;
            }
            throw core::EFileError::FromErrno(core::TrLater("Cannot write \"%1\": %2"),
                                              "standard output", errno);
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// cat: enciphered files deciphered to standard output, the files left as they are.
class CatCommand final : public KeyedCommand {
  public:
    explicit CatCommand(CLI::App& app)
        : KeyedCommand(
              app, "cat",
              core::Tr("Write the plaintext of enciphered files to standard output, one after "
                       "the other, leaving the files enciphered and unchanged; nothing of a file "
                       "is written before its CRC is checked")) {
        Options()
            .add_option("files", files_, core::Tr("Enciphered files, in the order to write them"))
            ->type_name("FILE")  // completed as file names
            ->required();
        AddPasswordOptions();
    }

  private:
    Outcome RunWithKey(const key::Key& key) override {
        // The plaintext bypasses both stream buffers through write, so text still waiting in them
        // would otherwise come out after it or in its midst.
        std::cout.flush();
        std::fflush(stdout);
        Outcome outcome;
        const auto stop = [] {
            if (Interrupted()) {
                throw core::EInterrupted();
            }
        };
        for (const auto& path : files_) {
            // For messages only: a file name may hold control characters that would act on the
            // terminal. The file itself is opened by the unchanged path.
            const std::string shown = core::EscapeControls(path);
            try {
                switch (encipher::DecipherToStream(key, path, WriteToStdout, stop)) {
                    case encipher::StreamOutcome::Written:
                        ++outcome.done;
                        break;
                    case encipher::StreamOutcome::NotEnciphered:
                        std::cerr << "quenzel-cli: "
                                  << core::Fill(
                                         core::Tr("%1 is not encrypted or password incorrect."),
                                         {shown})
                                  << "\n";
                        // A flag and not a count, unlike done, partly and failed; the files after
                        // this one are still tried with the same key.
                        outcome.wrongPassword = true;
                        break;
                    case encipher::StreamOutcome::CrcMismatch:
                        std::cerr << "quenzel-cli: "
                                  << core::Fill(core::Tr("%1 does not decipher to its original "
                                                         "bytes under this name and password (a "
                                                         "file's name is part of its key); nothing "
                                                         "of it was written"),
                                                {shown})
                                  << "\n";
                        ++outcome.partly;
                        break;
                    case encipher::StreamOutcome::ReaderGone:
                        // Later files could not be delivered either, so they are not opened; what
                        // was counted up to here is kept.
                        outcome.readerGone = true;
                        return outcome;
                }
            } catch (const core::EFileError& e) {
                std::cerr << "quenzel-cli: " << core::EscapeControls(e.what()) << "\n";
                ++outcome.failed;
            }
        }
        return outcome;
    }

    // Filled by the parser through the reference given to add_option, so this object must stay
    // where it is until parsing is over.
    std::vector<std::string> files_;
};

}  // namespace

void AddCatCommand(CLI::App& app, CommandList& commands) {
    commands.Add<CatCommand>(app);
}

}  // namespace quenzel::cli
