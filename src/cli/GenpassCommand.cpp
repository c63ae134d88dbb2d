#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "core/EscapeControls.h"
#include "core/ProcessPaths.h"
#include "core/SecureZero.h"
#include "settings/Settings.h"
#include "core/TextCodec.h"
#include "passgen/CharacterSets.h"
#include "passgen/DrawPassword.h"
#include "passgen/KeyFileWriter.h"
#include "passgen/RememberedCharset.h"
#include "platform/AppFolders.h"
#include "random/GlobalRandom.h"

namespace quenzel::cli {

namespace {

// The predefined sets by their names on the command line, in item order.
const std::vector<std::string> kSetNames = {"latin-upper",   "latin-lower", "russian-upper",
                                            "russian-lower", "common",      "numeric"};

struct GenpassOptions {
    int length = 20;
    std::vector<std::string> sets;
    std::optional<std::string> charset;  // UTF-8 as typed
    std::string keyFile;
    bool force = false;  // replace an existing key file
};

int UsageError(const std::string& message) {
    std::cerr << "quenzel-cli genpass: " << message << "\n";
    return kExitUsage;
}

int RunGenpass(const GenpassOptions& options) {
    std::string charset;
    if (!options.sets.empty()) {
        passgen::SetTicks ticks{};
        for (const auto& name : options.sets) {
            for (size_t i = 0; i < kSetNames.size(); ++i) {
                ticks[i] = ticks[i] || name == kSetNames[i];
            }
        }
        charset = passgen::BuildCharset(ticks, false, {});
    } else if (options.charset) {
        auto bytes = core::Utf8ToCp1251(*options.charset);
        if (!bytes) {
            return UsageError(
                "the character set holds a character that code page Windows-1251 cannot hold");
        }
        charset = std::move(*bytes);
    } else {
        core::ExeDir() = platform::AppFolder();
        charset = passgen::ReadRememberedCharset(settings::Settings::InAppFolder());
    }
    if (charset.empty()) {
        return UsageError("the character set is empty; give --sets or --charset");
    }

    if (!options.keyFile.empty() && !options.force) {
        struct stat st {};
        if (lstat(options.keyFile.c_str(), &st) == 0) {
            std::cerr << "quenzel-cli genpass: " << core::EscapeControls(options.keyFile)
                      << " exists; it may be the only key to some files, so it is not replaced "
                         "unless --force is given\n";
            return kExitError;
        }
    }
    auto generator = random::SeedKeygenRandom();
    const auto password = passgen::DrawPassword(*generator, charset, options.length);
    if (!options.keyFile.empty()) {
        passgen::WriteKeyFile(options.keyFile, *password);
        return kExitDone;
    }
    std::string utf8 = core::Cp1251ToUtf8(password->Text());
    utf8 += '\n';
    std::cout.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
    std::cout.flush();
    core::SecureZero(utf8.data(), utf8.size());
    return std::cout ? kExitDone : kExitError;
}

}  // namespace

CLI::App* AddGenpassCommand(CLI::App& app, Action& action) {
    auto* command = app.add_subcommand(
        "genpass", "Draw a random password and print it, or write it to a secret key file");
    auto options = std::make_shared<GenpassOptions>();
    command->add_option("--length", options->length, "Number of characters (default 20)")
        ->check(CLI::Range(1, passgen::kMaxLength));
    auto* sets = command
                     ->add_option("--sets", options->sets,
                                  "Predefined sets to draw from, comma-separated; joined in the "
                                  "order listed here, whatever the order given")
                     ->delimiter(',')
                     ->check(CLI::IsMember(kSetNames));
    auto* charset = command->add_option(
        "--charset", options->charset,
        "Draw from these characters instead (default: the set last used in the window)");
    sets->excludes(charset);
    command
        ->add_option("--key-file", options->keyFile,
                     "Write the password's Windows-1251 bytes to this file (owner only, "
                     "no line break) instead of printing it")
        ->check(RefuseEmptyFileName);
    command->add_flag("--force", options->force,
                      "Replace the --key-file when it exists (a regular file or a link only)");
    command->callback([options, &action] { action = [options] { return RunGenpass(*options); }; });
    return command;
}

}  // namespace quenzel::cli
