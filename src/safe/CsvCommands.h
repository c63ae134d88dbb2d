#pragma once

#include "core/Translate.h"
#include "safe/SafeCommands.h"

namespace quenzel::safe {

inline constexpr const char* kExportQuestion = core::TrLater(
    "The exported file holds every password of the safe in the clear. Export it anyway?");

// The open safe's records in from another manager's CSV export, then listed; the
// summary goes to the log. They are saved with the safe, as added records are.
void ImportCsvCommand(const SafeCommandContext& context);
// The open safe's records out to a CSV file the user picks, after a question.
void ExportCsvCommand(const SafeCommandContext& context);

}  // namespace quenzel::safe
