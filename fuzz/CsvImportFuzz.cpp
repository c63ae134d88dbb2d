// A CSV file as another program, a spreadsheet or anyone may have written it:
// the reader and the format detection take it or refuse it, rows never claim a
// line past the file's end, a refused file adds nothing, and importing the same
// file again adds nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "safe/Csv.h"
#include "safe/CsvFormats.h"
#include "safe/CsvImport.h"
#include "safe/RecordStore.h"

using namespace quenzel;

namespace {

void Check(bool condition) {
    if (!condition) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        std::size_t lines = 1, previous = 0;
        for (const char c : text) {
            lines += c == '\n' ? 1 : 0;
        }
        for (const auto& row : safe::ParseNumberedCsv(text)) {
            Check(row.line > previous && row.line <= lines);
            previous = row.line;
            (void)safe::DetectCsvFormat(row.fields);
            (void)safe::LooksLikeCsvHeader(row.fields);
        }
    } catch (const safe::ECsvError&) {
    }
    safe::RecordStore records;
    safe::ImportSummary first;
    try {
        first = safe::ImportCsv(text, records, 0);
    } catch (const safe::ECsvError&) {
        Check(records.size() == 0);
        return 0;
    }
    Check(records.size() == first.imported);
    const auto again = safe::ImportCsv(text, records, 0);
    Check(again.imported == 0 && records.size() == first.imported);
    return 0;
}
