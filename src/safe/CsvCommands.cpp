#include "safe/CsvCommands.h"

#include "core/EscapeControls.h"

#include "safe/CreatedTime.h"
#include "safe/Csv.h"
#include "safe/CsvFiles.h"

namespace quenzel::safe {

namespace {

using core::NoticeKind;

constexpr const char* kCsvFilter = "CSV files|*.csv|All files|*";

bool OpenOrRefused(const SafeCommandContext& context) {
    if (!context.safe) {
        context.dialogs.ShowNotice(kNotOpenNotice, NoticeKind::Warning);
        return false;
    }
    return true;
}

}  // namespace

void ImportCsvCommand(const SafeCommandContext& context) {
    if (!OpenOrRefused(context)) {
        return;
    }
    const auto path = context.dialogs.PickOpenFile("Import passwords", kCsvFilter, "");
    if (!path) {
        return;
    }
    ImportSummary summary;
    try {
        const SecretText csv = ReadCsvFile(*path);
        summary = context.safe->Import(csv.Text(), NowCreated());
    } catch (const ECsvError& error) {
        context.dialogs.ShowNotice(
            core::EscapeControls(*path) + ": " + error.what() + "; nothing was imported",
            NoticeKind::Warning);
        return;
    }
    context.feedback.LogLine("Import of " + core::EscapeControls(*path));
    for (const auto& line : summary.lines) {
        context.feedback.LogLine(line);
    }
    context.feedback.LogLine(summary.Text());
    FillList(context.page, *context.safe);
    // The log is on another page: the outcome is said here too.
    context.dialogs.ShowNotice(
        summary.Text() + (summary.lines.empty() ? "" : " The log names every row left out.") +
            (summary.imported > 0 ? " \"Save and close\" stores the new records." : ""),
        NoticeKind::Information);
}

void ExportCsvCommand(const SafeCommandContext& context) {
    if (!OpenOrRefused(context) || !context.dialogs.Confirm(kExportQuestion)) {
        return;
    }
    const auto path = context.dialogs.PickSaveFile("Export passwords", kCsvFilter, "", "csv");
    if (!path) {
        return;
    }
    // The user named the file; a link or a device there is still refused.
    if (const auto refused = RefuseExportTarget(*path, true)) {
        context.dialogs.ShowNotice(*refused, NoticeKind::Warning);
        return;
    }
    const SecretText csv{context.safe->Export()};
    WriteExportFile(*path, csv.Text(), true);  // the save dialog asked about an existing file
    const std::size_t count = context.safe->CountInUse();
    const std::string done = "Exported " + std::to_string(count) + " records to " +
                             core::EscapeControls(*path) + "; it holds the passwords in the clear";
    context.feedback.LogLine(done);
    context.dialogs.ShowNotice(done + ".", NoticeKind::Information);
}

}  // namespace quenzel::safe
