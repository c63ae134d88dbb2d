#pragma once

#include <array>
#include <optional>
#include <string>

#include "safe/Csv.h"
#include "safe/SafeRecord.h"

namespace quenzel::safe {

// The exports of other password managers that the safe imports, told apart by
// their header rows.
enum class CsvFormat { KeePassXC, Bitwarden, Chromium, Firefox };

struct CsvLayout {
    CsvFormat format;
    // The header names a column for each of the safe's fields that KeePassXC has
    // no column for (the safe's own export), so e-mail is never guessed.
    bool safeColumns = false;
    bool chromiumNote = false;
};

// KeePassXC's columns, then one for each field KeePassXC lacks, named as the
// command line's --field names it.
CsvRow ExportHeader();

// nullopt when the header is none of the known ones.
std::optional<CsvLayout> DetectCsvFormat(const CsvRow& header);
// The known headers, for the refusal of an unknown one.
std::string KnownCsvHeaders();

// One row as the safe's fields would hold it, still UTF-8; notes with CR LF
// between lines as the page stores them.
struct ImportedRow {
    std::array<std::string, kSafeFields.size()> texts;
    std::string created;  // as the file has it; empty when it has none
    bool createdIsUnixMilliseconds = false;
    ~ImportedRow();
};

ImportedRow MapCsvRow(const CsvLayout& layout, const CsvRow& row);

// The host of a URL ("https://user@mail.example.org:443/x" gives
// "mail.example.org"); the text itself when it has no scheme.
std::string UrlHost(const std::string& url);

}  // namespace quenzel::safe
