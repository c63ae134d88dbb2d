#pragma once

#include <optional>
#include <string>
#include <vector>

#include "safe/RecordStore.h"

namespace quenzel::safe {

// One column of the export and the field it holds; none for KeePassXC's columns
// the safe has nothing for, and for Created (kCreatedColumn).
struct ExportColumn {
    std::string name;
    std::optional<SafeField> field;
};
inline constexpr const char* kCreatedColumn = "Created";

// The export's columns in their order.
const std::vector<ExportColumn>& ExportColumns();

// A field's text as the export writes it: UTF-8, notes with plain line breaks.
std::string ExportedText(const HeldRecord& record, SafeField field);

// Every record in use, in slot order, as UTF-8 CSV in KeePassXC's columns (so
// KeePassXC imports it) followed by one column for each field KeePassXC lacks;
// notes with plain line breaks. Holds every password in the clear.
std::string ExportCsv(const RecordStore& records);

}  // namespace quenzel::safe
