/*
 * Prints one line on standard output saying how strong a password is. The constructor binds the
 * options to password_, the parser fills it, and Run first refuses stray arguments, then obtains
 * the password and estimates it.
 */
#include <iostream>

#include "cli/Commands.h"
#include "cli/CommonOptions.h"
#include "cli/PasswordInput.h"
#include "core/Translate.h"
#include "passgen/PasswordStrength.h"

namespace quenzel::cli {

namespace {

// estimate: how strong a password is, never taken from the command line.
class EstimateCommand final : public Command {
  public:
    explicit EstimateCommand(CLI::App& app)
        : Command(
              app, "estimate",
              core::Tr("Tell how strong a password is: zxcvbn's estimate in bits and its level "
                       "(Poor below 40 bits, Weak below 65, Good below 100, Excellent from 100); "
                       "the password is typed at a prompt, read from standard input or from a key "
                       "file, never given as an argument")) {
        auto* keyFile = Options()
                            .add_option("--key-file", password_.keyFile,
                                        core::Tr("Estimate this key file's content, byte for byte"))
                            ->type_name("FILE")
                            ->check(RefuseEmptyFileName);
        auto* fromStdin =
            Options().add_flag("--password-stdin", password_.fromStdin,
                               core::Tr("Read the password from the first line of standard input"));
        keyFile->excludes(fromStdin);
        // Refused here rather than by the parser, whose message would repeat the password.
        Options().allow_extras();
    }

    Outcome Run() override {
        // Extras the parser let through end up in remaining(). They are refused before any
        // password is asked for, and the message does not echo them.
        if (!Options().remaining().empty()) {
            std::cerr << "quenzel-cli estimate: "
                      << core::Tr(
                             "a password is never an argument; type it at the prompt, or give "
                             "--password-stdin or --key-file")
                      << "\n";
            return Outcome::Usage();
        }
        const core::SecretText password = ObtainPasswordText(password_);
        std::cout << passgen::DescribeStrength(passgen::EstimateStrength(password.Text())) << "\n";
        std::cout.flush();
        // The flush above comes first because a full disk may only show in the stream's state once
        // the buffer is written out; the command then exits with 1 instead of 0.
        return std::cout ? Outcome::Done() : Outcome::Error();
    }

  private:
    PasswordOptions password_;
};

}  // namespace

void AddEstimateCommand(CLI::App& app, CommandList& commands) {
    // The options write into the command's own fields, so the object has to stay alive and in
    // place in commands until parsing and Run are over.
    commands.Add<EstimateCommand>(app);
}

}  // namespace quenzel::cli
