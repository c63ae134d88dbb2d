#include "safe/Csv.h"

#include "core/SecureZero.h"

namespace quenzel::safe {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(const CsvRow& row) {
    return row.size() == 1 && row[0].empty();
}

}  // namespace

std::vector<CsvRow> ParseCsv(std::string_view text, std::size_t maxRows) {
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the current field was quoted and has ended
    size_t rowNumber = 1;
    size_t counted = 0;  // rows past maxRows, only counted
    auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        if (!IsBlank(row)) {
            if (rows.size() < maxRows) {
                rows.push_back(std::move(row));
            } else {
                ++counted;
            }
        }
        row.clear();
        ++rowNumber;
    };
    auto add = [&](char c) {
        if (field.size() == kMaxCsvField) {
            throw ECsvError("Row " + std::to_string(rowNumber) + ": a field is longer than " +
                            std::to_string(kMaxCsvField) + " bytes");
        }
        field += c;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                add(c);
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                add('"');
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
            add(c);  // a bare quote inside an unquoted field is kept, as spreadsheets do
        }
    }
    if (quoted) {
        throw ECsvError("Row " + std::to_string(rowNumber) + ": a quoted field is never closed");
    }
    if (!field.empty() || !row.empty() || wasQuoted) {
        endRow();
    }
    if (counted > 0) {
        for (auto& kept : rows) {  // they hold passwords, and are not returned
            for (auto& text : kept) {
                core::SecureZeroString(text);
            }
        }
        throw ECsvTooManyRows(rows.size() + counted);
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
