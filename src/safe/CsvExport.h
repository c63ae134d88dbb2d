#pragma once

#include <string>

#include "safe/RecordStore.h"

namespace quenzel::safe {

// Every record in use, in slot order, as UTF-8 CSV in KeePassXC's columns (so
// KeePassXC imports it) followed by one column for each field KeePassXC lacks;
// notes with plain line breaks. Holds every password in the clear.
std::string ExportCsv(const RecordStore& records);

}  // namespace quenzel::safe
