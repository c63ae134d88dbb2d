#include "safe/Csv.h"

#include "core/SecureZero.h"

namespace quenzel::safe {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(const CsvRow& row) {
    return row.size() == 1 && row[0].empty();
}

std::string LineName(std::size_t line) {
    return "Line " + std::to_string(line);
}

}  // namespace

std::vector<NumberedRow> ParseNumberedCsv(std::string_view text, std::size_t maxRows) {
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    std::vector<NumberedRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the current field was quoted and has ended
    size_t line = 1;         // of the character read
    size_t rowLine = 1;      // where the current row began
    size_t counted = 0;      // rows past maxRows, only counted
    auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        if (!IsBlank(row)) {
            if (rows.size() < maxRows) {
                rows.push_back({rowLine, std::move(row)});
            } else {
                ++counted;
            }
        }
        row.clear();
        rowLine = line;
    };
    auto add = [&](char c) {
        if (field.size() == kMaxCsvField) {
            throw ECsvError(LineName(rowLine) + ": a field is longer than " +
                            std::to_string(kMaxCsvField) + " bytes");
        }
        field += c;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
        }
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
            if (c == '\r') {  // its LF is passed over
                ++i;
                ++line;
            }
            endRow();
        } else if (c == '"' && field.empty() && !wasQuoted) {
            quoted = true;
        } else if (wasQuoted) {
            throw ECsvError(LineName(line) + ": text follows a closing quote inside a field");
        } else {
            add(c);  // a bare quote inside an unquoted field is kept, as spreadsheets do
        }
    }
    if (quoted) {
        throw ECsvError(LineName(rowLine) + ": a quoted field is never closed");
    }
    if (!field.empty() || !row.empty() || wasQuoted) {
        endRow();
    }
    if (counted > 0) {
        for (auto& kept : rows) {  // they hold passwords, and are not returned
            for (auto& text : kept.fields) {
                core::SecureZeroString(text);
            }
        }
        throw ECsvTooManyRows(rows.size() + counted);
    }
    return rows;
}

std::vector<CsvRow> ParseCsv(std::string_view text, std::size_t maxRows) {
    std::vector<CsvRow> rows;
    for (auto& row : ParseNumberedCsv(text, maxRows)) {
        rows.push_back(std::move(row.fields));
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
