/*
 * Sets up the parser for the whole program: its texts, its general flags and its sub-commands. It
 * neither parses nor runs anything; the command objects end up in commands, where the chosen one
 * can be found after parsing. The order matters, because CLI11 copies help flags, formatter,
 * footer and failure message from the parent when a sub-command is created, so these must be set
 * before the Add calls at the end.
 */
#include "cli/CommandLineApp.h"

#include <memory>

#include "cli/Commands.h"
#include "cli/HelpFormatter.h"
#include "cli/ParseFailure.h"
#include "core/Translate.h"

namespace quenzel::cli {

void DefineCommandLine(CLI::App& app, CommandList& commands, const std::string& version) {
    // The exit codes are written out as text here, so a change to the codes themselves needs the
    // same change in this message.
    app.description(core::Tr(
        "Quenzel's command line: encipher, decipher and check files under a password, "
        "wipe files and folders, draw random passwords and key files, and read the "
        "password safe.\n"
        "The password comes from --key-file, --password-stdin, or a prompt on the "
        "terminal.\nExit codes: 0 done, 1 error, 2 usage, 3 wrong password or not "
        "enciphered, 4 partly done, 130 interrupted, 141 the reader of the output went away."));
    // A name given here keeps CLI11 from using argv[0], so the help reads the same however the
    // program was started.
    app.name("quenzel-cli");
    // Before the sub-commands, which take these from their parent.
    app.set_help_flag("-h,--help", core::Tr("Print this help message and exit"));
    // version is the bare version; the program's name is put before it here. Sub-commands do not
    // take this flag over from their parent.
    app.set_version_flag("--version", "quenzel-cli " + version,
                         core::Tr("Display program version information and exit"));
    // The manual page is built from this, so it covers every sub-command.
    app.formatter(std::make_shared<HelpFormatter>());
    // Separate from --help, which describes only the command it is given to.
    app.set_help_all_flag("--help-all", core::Tr("Print the help of every sub-command and exit"));
    // Exactly one: a command line with no sub-command, or with two at this level, fails to parse,
    // so the caller need not choose between several.
    app.require_subcommand(1);
    // Translators: the commands, options and examples stay as they are.
    app.footer(core::Tr(
        "Moving passwords in and out of the safe: `safe import FILE.csv` reads the CSV export "
        "of KeePassXC, Bitwarden, Firefox or a Chromium-based browser (Chrome, Edge, Brave), "
        "told by its header row; `safe export [--output FILE]` writes every record in "
        "KeePassXC's columns, passwords in the clear.\n"
        "Password strength is zxcvbn's estimate in bits: Poor below 40, Weak below 65, Good "
        "below 100, Excellent from 100. `safe health` lists the records whose password is empty, "
        "Poor or Weak, those sharing one password and the old ones, and exits 4 when it finds "
        "any.\n"
        "`safe clip` puts a record's password (or --field) on the clipboard through wl-copy "
        "(Wayland), xclip or xsel (X11) and takes it off after 20 seconds unless something else "
        "was copied meanwhile. `safe list`, `search`, `show` and `health` write one JSON "
        "document with --json, fields named as the export's columns, passwords only from "
        "`show --json --with-passwords`.\n"
        "Examples:\n"
        "  quenzel-cli safe import --key-file key.txt ~/Downloads/bitwarden_export.csv\n"
        "  quenzel-cli safe export --key-file key.txt --output passwords.csv\n"
        "  quenzel-cli cat --key-file key.txt diary.txt | less\n"
        "  quenzel-cli genpass --strength --length 16\n"
        "  quenzel-cli estimate --password-stdin < candidate.txt\n"
        "  quenzel-cli recover --dry-run --key-file key.txt\n"
        "  quenzel-cli safe health --key-file key.txt --older-than 730\n"
        "  quenzel-cli safe clip --key-file key.txt Mail --field Login --clear-after 60\n"
        "  quenzel-cli safe list --key-file key.txt --json | jq -r '.[].Title'"));
    // Turns a parse error into the text the user sees; set up here, it serves the errors of the
    // sub-commands as well.
    app.failure_message(ParseFailureMessage);

    // Each call hangs its sub-commands under app and gives their objects to commands. The parser
    // keeps pointers into those objects, so commands must stay alive for as long as app is used.
    AddTransformCommands(app, commands);
    AddCatCommand(app, commands);
    AddWipeCommand(app, commands);
    AddGenpassCommand(app, commands);
    AddEstimateCommand(app, commands);
    AddSafeCommand(app, commands);
    AddRecoverCommand(app, commands);
}

}  // namespace quenzel::cli
