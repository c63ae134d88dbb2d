/*
 * Moves records between the safe and CSV text and finds records by a piece of text, as three
 * sub-commands registered together at the end. Import and export look at their file in BeforeKey,
 * before a password is asked for, and leave the work on the open safe to RunInSafe. Import carries
 * the text it read from the first step to the second and is the one command here that saves.
 * Export and search declare themselves read-only. Results go to standard output and messages to
 * standard error, so the output can be piped on.
 */
#include <sys/stat.h>

#include <iostream>
#include <optional>

#include "cli/SafeCommand.h"
#include "cli/SafeJson.h"
#include "cli/SafeSubcommands.h"
#include "core/EscapeControls.h"
#include "core/TextCodec.h"
#include "core/Translate.h"
#include "safe/CreatedTime.h"
#include "safe/Csv.h"
#include "safe/CsvFiles.h"
#include "safe/CsvFormats.h"
#include "safe/RecordSearch.h"

namespace quenzel::cli {

namespace {

// Translators: %1 is the CSV file, %2 what is wrong with it.
std::string NothingImported(const std::string& path, const safe::ECsvError& error) {
    // The path is whatever was typed on the command line and may hold control characters, so it is
    // escaped before it reaches the terminal.
    return core::Fill(core::Tr("%1: %2; nothing was imported"),
                      {core::EscapeControls(path), error.what()});
}

// The file is read in one step and parsed in another, and ECsvError can come out of both. Each
// step catches it for itself and words it through NothingImported, which holds true in both places
// because nothing has been saved by then.
class ImportCommand final : public SafeCommand {
  public:
    explicit ImportCommand(CLI::App& safe)
        : SafeCommand(
              safe, "import",
              core::Tr("Add the records of a CSV export of KeePassXC, Bitwarden, Firefox or a "
                       "Chromium-based browser; creates the safe when there is none. A row whose "
                       "title the safe has comes in as \"title (login)\" (then a number), "
                       "unless the safe holds that account already, which is skipped"),
              true) {
        Options()
            .add_option("file", csvPath_, core::Tr("The CSV file"))
            ->type_name("FILE")
            ->required();
        // Translators: %1 lists the exports by name.
        Options().footer(core::Fill(core::Tr("Known exports, told by their header row: %1.\n"
                                             "Example: quenzel-cli safe import --key-file key.txt "
                                             "chrome.csv"),
                                    {safe::KnownCsvHeaders()}));
    }

  private:
    // A file that cannot be read is told before any password is asked.
    std::optional<Outcome> BeforeKey() override {
        // If reading throws, csv_ stays empty and the refusal ends the command here. RunInSafe can
        // therefore dereference csv_ without testing it.
        try {
            csv_.emplace(safe::ReadCsvFile(csvPath_));
        } catch (const safe::ECsvError& error) {
            return Refuse("quenzel-cli: " + NothingImported(csvPath_, error));
        }
        return std::nullopt;
    }

    Outcome RunInSafe(SafeSession& session) override {
        // Declared outside the try because the counts and lines are still needed after it. A parse
        // error returns before Save, so the container on disk stays as it was.
        safe::ImportSummary summary;
        try {
            summary = session.Safe().Import(csv_->Text(), safe::NowCreated());
        } catch (const safe::ECsvError& error) {
            std::cerr << "quenzel-cli: " << NothingImported(csvPath_, error) << "\n";
            return Outcome::Error();
        }
        // Without a new record there is nothing to write. A file with three rows that the safe
        // already holds gives imported 0 and skipped 3: the container is not rewritten, and a
        // missing one is not created.
        if (summary.imported > 0) {
            session.Save();
        }
        // Printed only after Save has returned, so a save that throws is not preceded by a report
        // of imported records.
        for (const auto& line : summary.lines) {
            std::cout << line << "\n";
        }
        std::cout << summary.Text() << "\n";
        // Rows left out count towards a partial result even when others came in: 5 imported, 2
        // skipped and 1 refused give Partly(3).
        return Outcome::Partly(summary.skipped + summary.refused);
    }

    std::string csvPath_;
    // Set by BeforeKey and read by RunInSafe. An export of passwords is in the clear, hence
    // SecretText and not a plain string.
    std::optional<core::SecretText> csv_;
};

// An empty outputPath_ stands for standard output once BeforeKey has passed. The same force_ goes
// to the early check of the target and to the write itself, so both work from the same permission.
class ExportCommand final : public SafeCommand {
  public:
    explicit ExportCommand(CLI::App& safe)
        : SafeCommand(
              safe, "export",
              core::Tr("Write every record as CSV in KeePassXC's columns, passwords in the clear, "
                       "to standard output or a new file readable by its owner only")) {
        // The option itself is kept, since the string alone cannot tell a missing --output from
        // one given an empty name.
        output_ = Options().add_option("--output", outputPath_, core::Tr("The file to create"));
        output_->type_name("FILE");
        Options().add_flag("--force", force_, core::Tr("Replace an existing regular file"));
        Options().footer(core::Tr(
            "Example: quenzel-cli safe export --output passwords.csv (KeePassXC: Database, "
            "Import, CSV File). Wipe the file once it has served."));
    }

  private:
    bool ReadsOnly() const override { return true; }

    // A target that may not be written is refused before any password is asked.
    std::optional<Outcome> BeforeKey() override {
        if (!output_->count()) {
            return std::nullopt;
        }
        // Must be refused here: RunInSafe takes an empty path to mean standard output, so --output
        // "" would otherwise print every password to the terminal.
        if (outputPath_.empty()) {
            return Refuse(std::string("quenzel-cli: ") +
                          core::Tr("--output needs a file name (without it the export goes to "
                                   "standard output)"));
        }
        // Holds the reason for refusing the target, or nothing when it may be written.
        const auto refused = safe::RefuseExportTarget(outputPath_, force_);
        if (!refused) {
            return std::nullopt;
        }
        // A regular file refused only for being there: --force would replace it.
        struct stat info {};
        // lstat does not follow links, so a symbolic link to a regular file is not S_ISREG and
        // gets no hint about --force. With --force already given the hint would be pointless, and
        // the plain reason is shown.
        const bool exists =
            !force_ && lstat(outputPath_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        return Refuse(exists ? core::Fill(core::Tr("%1 (--force replaces it)"), {*refused})
                             : *refused);
    }

    Outcome RunInSafe(SafeSession& session) override {
        const core::SecretText csv{session.Safe().Export()};
        // Sent to standard error so that a redirected standard output holds the CSV and nothing
        // else.
        std::cerr << "quenzel-cli: "
                  << core::Tr(
                         "warning: the export holds every password in the clear; wipe it "
                         "when it is no longer needed")
                  << "\n";
        // The flush comes before the stream is tested: output still sitting in the buffer would
        // hide a full disk or a closed pipe, and the command would report success for a cut-off
        // export.
        if (outputPath_.empty()) {
            std::cout << csv.Text() << std::flush;
            return std::cout ? Outcome::Done() : Outcome::Error();
        }
        safe::WriteExportFile(outputPath_, csv.Text(), force_);
        return Outcome::Done();
    }

    // Owned by the CLI11 command; used in BeforeKey to ask whether --output was given at all.
    CLI::Option* output_ = nullptr;
    std::string outputPath_;
    bool force_ = false;
};

// Prints bare titles, one per line, or with --json the matching records as one document. A search
// that finds nothing still ends as Done.
class SearchCommand final : public SafeCommand {
  public:
    explicit SearchCommand(CLI::App& safe)
        : SafeCommand(
              safe, "search",
              core::Tr("The titles of the records whose title, login, link, e-mail or notes "
                       "contain TEXT, letter case ignored")) {
        Options().add_option("text", text_, core::Tr("What to look for"))->required();
        Options().add_flag(
            "--json", json_,
            core::Tr("The records found instead, as list --json gives them; no passwords"));
    }

  private:
    bool ReadsOnly() const override { return true; }

    Outcome RunInSafe(SafeSession& session) override {
        if (json_) {
            // The same container goes to SearchSlots and RecordsJson, because the slots found in
            // it mean something only against those records.
            const auto& records = session.Safe().Records();
            Json document = RecordsJson(records, safe::SearchSlots(records, text_));
            WriteJson(document);
            return Outcome::Done();
        }
        // Titles are held in Windows-1251. They are converted to UTF-8 first, so that the escaping
        // works on the text that is really printed.
        for (const auto& title : session.Safe().Search(text_)) {
            std::cout << core::EscapeControls(core::Cp1251ToUtf8(title)) << "\n";
        }
        return Outcome::Done();
    }

    std::string text_;
    bool json_ = false;
};

}  // namespace

void AddSafeTransferCommands(CLI::App& safe, CommandList& commands) {
    commands.Add<ImportCommand>(safe);
    commands.Add<ExportCommand>(safe);
    commands.Add<SearchCommand>(safe);
}

}  // namespace quenzel::cli
