#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "safe/Csv.h"
#include "safe/SafeRecord.h"

namespace quenzel::safe {

// The exports of other password managers that the safe imports, told apart by
// the names of their columns.
enum class CsvFormat { KeePassXC, Bitwarden, Chromium, Firefox };

// A header of a known export: its columns are found by name, letter case and
// blanks ignored, in any order, so older and organisation variants come in.
struct CsvLayout {
    CsvFormat format;
    // The header's names, lower case without blanks.
    std::vector<std::string> columns;
    // A row may end before these trailing columns (a browser's note); never fewer.
    std::size_t requiredFields = 0;
    // The header names a column for each of the safe's fields that KeePassXC has
    // no column for (the safe's own export), so e-mail is never guessed.
    bool safeColumns = false;

    // The index of a column given lower case without blanks.
    std::optional<std::size_t> Find(const std::string& name) const;
};

// KeePassXC's columns, then one for each field KeePassXC lacks, named as the
// command line's --field names it.
CsvRow ExportHeader();

// nullopt when the header is none of the known ones.
std::optional<CsvLayout> DetectCsvFormat(const CsvRow& header);
// The known headers, for the refusal of an unknown one.
std::string KnownCsvHeaders();
// Whether a row that is no known header still reads as a header (short names,
// most of them known columns), so naming its fields shows no password.
bool LooksLikeCsvHeader(const CsvRow& row);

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
