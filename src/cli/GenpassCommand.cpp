/*
 * Draws a random password and delivers it to standard output or to a key file. Run picks the
 * character set from --sets, --charset or the remembered one, held as Windows-1251 bytes, then
 * draws length_ characters from it. Both the empty set and the existing key file are refused
 * before the generator is seeded, so a refused command draws nothing. Messages and the strength go
 * to standard error.
 */
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/CommonOptions.h"
#include "core/EscapeControls.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "core/Translate.h"
#include "passgen/CharacterSets.h"
#include "passgen/DrawPassword.h"
#include "passgen/KeyFileWriter.h"
#include "passgen/PasswordStrength.h"
#include "passgen/RememberedCharset.h"
#include "platform/AppFolders.h"
#include "random/GlobalRandom.h"
#include "settings/Settings.h"

namespace quenzel::cli {

namespace {

// The predefined sets by their names on the command line, in item order.
const std::vector<std::string> kSetNames = {"latin-upper",   "latin-lower", "russian-upper",
                                            "russian-lower", "common",      "numeric"};

// Ends in exit code 2 with nothing on standard output, so a script capturing the password gets no
// message in its place. The message is printed as it is: text typed by the user must go through
// EscapeControls first, as the key file name does in Run.
Outcome UsageError(const std::string& message) {
    std::cerr << "quenzel-cli genpass: " << message << "\n";
    return Outcome::Usage();
}

class GenpassCommand final : public Command {
  public:
    explicit GenpassCommand(CLI::App& app)
        : Command(
              app, "genpass",
              core::Tr("Draw a random password and print it, or write it to a secret key file")) {
        Options()
            .add_option("--length", length_, core::Tr("Number of characters (default 20)"))
            ->check(CLI::Range(1, passgen::kMaxLength));
        // The delimiter splits the value before the check sees it: "latin-upper,numeric" becomes
        // two names, each looked up in kSetNames. Run can therefore match names without a branch
        // for an unknown one.
        auto* sets =
            Options()
                .add_option("--sets", sets_,
                            core::Tr("Predefined sets to draw from, comma-separated; joined in "
                                     "the order listed here, whatever the order given"))
                ->delimiter(',')
                ->check(CLI::IsMember(kSetNames));
        auto* charset = Options().add_option(
            "--charset", charset_,
            core::Tr(
                "Draw from these characters instead (default: the set last used in the window)"));
        // As the parser refuses both together, the order of the branches in Run never silently
        // prefers one.
        sets->excludes(charset);
        Options()
            .add_option(
                "--key-file", keyFile_,
                core::Tr("Write the password's Windows-1251 bytes to this file (owner only, "
                         "no line break) instead of printing it"))
            ->type_name("FILE")
            ->check(RefuseEmptyFileName);
        Options().add_flag(
            "--force", force_,
            core::Tr("Replace the --key-file when it exists (a regular file or a link only)"));
        Options().add_flag(
            "--strength", strength_,
            core::Tr("Also tell the password's strength (bits and level, as `estimate` "
                     "does) on standard error"));
    }

    Outcome Run() override {
        std::string charset;
        if (!sets_.empty()) {
            passgen::SetTicks ticks{};
            for (const auto& name : sets_) {
                for (size_t i = 0; i < kSetNames.size(); ++i) {
                    // Tick i stands for kSetNames[i], so the two orders must stay the same.
                    // "numeric,latin-upper" sets ticks 5 and 0, just as "latin-upper,numeric"
                    // does, and the "or" keeps a tick set by an earlier name, so a repeated name
                    // changes nothing.
                    ticks[i] = ticks[i] || name == kSetNames[i];
                }
            }
            charset = passgen::BuildCharset(ticks, false, {});
        } else if (charset_) {
            auto bytes = core::Utf8ToCp1251(*charset_);
            if (!bytes) {
                return UsageError(core::Tr(
                    "the character set holds a character that code page Windows-1251 cannot "
                    "hold"));
            }
            charset = std::move(*bytes);
        } else {
            platform::CreateAppFolder(platform::AppFolderPath());
            charset = passgen::ReadRememberedCharset(settings::Settings::InAppFolder());
        }
        // Tested where the three branches meet, so that DrawPassword is not given an empty set,
        // whichever source it came from.
        if (charset.empty()) {
            return UsageError(core::Tr("the character set is empty; give --sets or --charset"));
        }

        if (!keyFile_.empty() && !force_) {
            struct stat st {};
            // lstat looks at the link itself, so a link whose target is gone still counts as
            // existing and needs --force.
            if (lstat(keyFile_.c_str(), &st) == 0) {
                std::cerr << "quenzel-cli genpass: "
                          << core::Fill(core::Tr("%1 exists; it may be the only key to some files, "
                                                 "so it is not replaced unless --force is given"),
                                        {core::EscapeControls(keyFile_)})
                          << "\n";
                // The request was well formed, so this is exit code 1 and not the 2 of a usage
                // error.
                return Outcome::Error();
            }
        }
        auto generator = random::SeedKeygenRandom();
        const auto password = passgen::DrawPassword(*generator, charset, length_);
        if (!keyFile_.empty()) {
            // The file gets the password's bytes without the newline that printing adds: commands
            // that take a password by --key-file use the whole content, so a line break would
            // become part of it.
            passgen::WriteKeyFile(keyFile_, *password);
            TellStrength(password->Text());
            return Outcome::Done();
        }
        // Converted for the terminal only. The Russian letter А is the one byte C0 in a key file
        // but the two bytes D0 90 here.
        std::string utf8 = core::Cp1251ToUtf8(password->Text());
        utf8 += '\n';
        std::cout.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
        std::cout.flush();
        core::SecureZero(utf8.data(), utf8.size());
        // Estimated on the Windows-1251 bytes, not on the UTF-8 just printed, so a password gets
        // the same figures whether it is printed or written to a file.
        TellStrength(password->Text());
        return std::cout ? Outcome::Done() : Outcome::Error();
    }

  private:
    // After the password, on stderr: scripts that read stdout see only the password.
    void TellStrength(const std::string& password) const {
        if (strength_) {
            std::cerr << passgen::DescribeStrength(passgen::EstimateStrength(password)) << "\n";
        }
    }

    // The help text of --length states this default as well; change both together.
    int length_ = 20;
    std::vector<std::string> sets_;
    std::optional<std::string> charset_;  // UTF-8 as typed
    // Empty means that the password is printed; RefuseEmptyFileName keeps a typed name from being
    // taken for that.
    std::string keyFile_;
    bool force_ = false;  // replace an existing key file
    bool strength_ = false;
};

}  // namespace

void AddGenpassCommand(CLI::App& app, CommandList& commands) {
    commands.Add<GenpassCommand>(app);
}

}  // namespace quenzel::cli
