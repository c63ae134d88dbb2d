#include "safe/CsvCommands.h"

#include "core/EscapeControls.h"

#include "core/Translate.h"
#include "safe/CreatedTime.h"
#include "safe/Csv.h"
#include "safe/CsvFiles.h"

namespace quenzel::safe {

namespace {

using core::NoticeKind;

// Translators: a file filter, "description|patterns|description|patterns"; keep the | and patterns.
constexpr const char* kCsvFilter = core::TrLater("CSV files|*.csv|All files|*");

bool OpenOrRefused(const SafeCommandContext& context) {
    if (!context.safe) {
        context.dialogs.ShowNotice(core::Tr(kNotOpenNotice), NoticeKind::Warning);
        return false;
    }
    return true;
}

}  // namespace

void ImportCsvCommand(const SafeCommandContext& context) {
    if (!OpenOrRefused(context)) {
        return;
    }
    const auto path =
        context.dialogs.PickOpenFile(core::Tr("Import passwords"), core::Tr(kCsvFilter), "");
    if (!path) {
        return;
    }
    ImportSummary summary;
    try {
        const SecretText csv = ReadCsvFile(*path);
        summary = context.safe->Import(csv.Text(), NowCreated());
    } catch (const ECsvError& error) {
        context.dialogs.ShowNotice(core::Fill(core::Tr("%1: %2; nothing was imported"),
                                              {core::EscapeControls(*path), error.what()}),
                                   NoticeKind::Warning);
        return;
    }
    context.feedback.LogLine(core::Fill(core::Tr("Import of %1"), {core::EscapeControls(*path)}));
    for (const auto& line : summary.lines) {
        context.feedback.LogLine(line);
    }
    context.feedback.LogLine(summary.Text());
    FillList(context.page, *context.safe);
    // The log is on another page: the outcome is said here too.
    std::string said = summary.Text();
    if (!summary.lines.empty()) {
        said += std::string(" ") + core::Tr("The log names every row left out.");
    }
    if (summary.imported > 0) {
        said += std::string(" ") + core::Tr("\"Save and close\" stores the new records.");
    }
    context.dialogs.ShowNotice(said, NoticeKind::Information);
}

void ExportCsvCommand(const SafeCommandContext& context) {
    if (!OpenOrRefused(context) || !context.dialogs.Confirm(core::Tr(kExportQuestion))) {
        return;
    }
    const auto path =
        context.dialogs.PickSaveFile(core::Tr("Export passwords"), core::Tr(kCsvFilter), "", "csv");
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
    const std::string done = core::Fill(
        core::TrN("Exported %1 records to %2; it holds the passwords in the clear",
                  "Exported %1 records to %2; it holds the passwords in the clear", count),
        {std::to_string(count), core::EscapeControls(*path)});
    context.feedback.LogLine(done);
    context.dialogs.ShowNotice(done + ".", NoticeKind::Information);
}

}  // namespace quenzel::safe
