#include "safe/Csv.h"

namespace quenzel::safe {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(const CsvRow& row) {
    return row.size() == 1 && row[0].empty();
}

}  // namespace

std::vector<CsvRow> ParseCsv(std::string_view text) {
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the current field was quoted and has ended
    size_t rowNumber = 1;
    auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        if (!IsBlank(row)) {
            rows.push_back(std::move(row));
        }
        row.clear();
        ++rowNumber;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
                wasQuoted = true;
            }
            continue;
        }
        if (c == ',') {
            endField();
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            i += c == '\r' ? 1 : 0;
            endRow();
        } else if (c == '"' && field.empty() && !wasQuoted) {
            quoted = true;
        } else if (wasQuoted) {
            throw ECsvError("Row " + std::to_string(rowNumber) +
                            ": text follows a closing quote inside a field");
        } else {
            field += c;  // a bare quote inside an unquoted field is kept, as spreadsheets do
        }
    }
    if (quoted) {
        throw ECsvError("Row " + std::to_string(rowNumber) + ": a quoted field is never closed");
    }
    if (!field.empty() || !row.empty() || wasQuoted) {
        endRow();
    }
    return rows;
}

std::string CsvLine(const CsvRow& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += '"';
        for (const char c : fields[i]) {
            line += c;
            if (c == '"') {
                line += '"';
            }
        }
        line += '"';
    }
    line += "\r\n";
    return line;
}

}  // namespace quenzel::safe
