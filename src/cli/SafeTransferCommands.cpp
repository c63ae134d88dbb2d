#include <iostream>

#include "cli/ExitCodes.h"
#include "cli/SafeSession.h"
#include "cli/SafeSubcommands.h"
#include "core/TextCodec.h"
#include "safe/CreatedTime.h"
#include "safe/Csv.h"
#include "safe/CsvExport.h"
#include "safe/CsvFiles.h"
#include "safe/CsvFormats.h"
#include "safe/CsvImport.h"
#include "safe/RecordSearch.h"
#include "safe/SafeRecords.h"

namespace quenzel::cli {

namespace {

struct ImportOptions {
    SafeOptions safe;
    std::string csvPath;
};

struct ExportOptions {
    SafeOptions safe;
    std::string outputPath;
    bool force = false;
};

struct SearchOptions {
    SafeOptions safe;
    std::string text;
};

int RunImport(const ImportOptions& options) {
    const safe::SecretText csv = safe::ReadCsvFile(options.csvPath);
    SafeSession session;
    if (auto refused = session.Open(options.safe, true)) {
        return *refused;
    }
    safe::ImportSummary summary;
    try {
        summary = safe::ImportCsv(csv.bytes, safe::SafeRecords(), safe::NowCreated());
    } catch (const safe::ECsvError& error) {
        std::cerr << "quenzel-cli: " << options.csvPath << ": " << error.what()
                  << "; nothing was imported\n";
        return kExitError;
    }
    if (summary.imported > 0) {
        session.Save(options.safe);
    }
    for (const auto& line : summary.lines) {
        std::cout << line << "\n";
    }
    std::cout << summary.Text() << "\n";
    return summary.skipped + summary.refused == 0 ? kExitDone : kExitPartly;
}

int RunExport(const ExportOptions& options) {
    if (!options.outputPath.empty()) {
        if (const auto refused = safe::RefuseExportTarget(options.outputPath, options.force)) {
            const bool exists = refused->ends_with("it exists");
            return Refuse(*refused + (exists ? " (--force replaces it)" : ""));
        }
    }
    SafeSession session;
    if (auto refused = session.Open(options.safe)) {
        return *refused;
    }
    const safe::SecretText csv{safe::ExportCsv(safe::SafeRecords())};
    std::cerr << "quenzel-cli: warning: the export holds every password in the clear; wipe it "
                 "when it is no longer needed\n";
    if (options.outputPath.empty()) {
        std::cout << csv.bytes << std::flush;
        return std::cout ? kExitDone : kExitError;
    }
    safe::WriteExportFile(options.outputPath, csv.bytes);
    return kExitDone;
}

int RunSearch(const SearchOptions& options) {
    SafeSession session;
    if (auto refused = session.Open(options.safe)) {
        return *refused;
    }
    for (const auto& title : safe::SearchTitles(options.text)) {
        std::cout << core::Cp1251ToUtf8(title) << "\n";
    }
    return kExitDone;
}

}  // namespace

void AddSafeTransferCommands(CLI::App& safe, Action& action) {
    static ImportOptions import;
    auto* importCommand = safe.add_subcommand(
        "import",
        "Add the records of a CSV export of KeePassXC, Bitwarden, Firefox or a Chromium-based "
        "browser; creates the safe when there is none. A title the safe has is skipped");
    AddSafeOptions(*importCommand, import.safe);
    importCommand->add_option("file", import.csvPath, "The CSV file")->required();
    importCommand->footer("Known exports, told by their header row: " + safe::KnownCsvHeaders() +
                          ".\nExample: quenzel-cli safe import --key-file key.txt chrome.csv");
    importCommand->callback([&action] { action = [] { return RunImport(import); }; });

    static ExportOptions exportOptions;
    auto* exportCommand = safe.add_subcommand(
        "export",
        "Write every record as CSV in KeePassXC's columns, passwords in the clear, to standard "
        "output or a new file readable by its owner only");
    AddSafeOptions(*exportCommand, exportOptions.safe);
    exportCommand->add_option("--output", exportOptions.outputPath, "The file to create");
    exportCommand->add_flag("--force", exportOptions.force, "Replace an existing regular file");
    exportCommand->footer(
        "Example: quenzel-cli safe export --output passwords.csv (KeePassXC: Database, Import, "
        "CSV File). Wipe the file once it has served.");
    exportCommand->callback([&action] { action = [] { return RunExport(exportOptions); }; });

    static SearchOptions search;
    auto* searchCommand = safe.add_subcommand(
        "search",
        "The titles of the records whose title, login, link, e-mail or notes contain TEXT, "
        "letter case ignored");
    AddSafeOptions(*searchCommand, search.safe);
    searchCommand->add_option("text", search.text, "What to look for")->required();
    searchCommand->callback([&action] { action = [] { return RunSearch(search); }; });
}

}  // namespace quenzel::cli
