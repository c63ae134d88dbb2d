#include "safe/Csv.h"

#include <algorithm>
#include <exception>

#include "core/SecretText.h"
#include "core/SecureZero.h"
#include "core/Translate.h"

namespace quenzel::safe {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(const CsvRow& row) {
    return row.size() == 1 && row[0].empty();
}

void ZeroRow(CsvRow& row) {
    for (auto& field : row) {
        core::SecureZeroString(field);
    }
}

// The parsed fields hold passwords: what the parse works in is zeroed when it
// ends, and what it parsed too when a refusal ends it part-way.
class ZeroedParse {
  public:
    ZeroedParse(std::vector<NumberedRow>& rows, CsvRow& row) : rows_(rows), row_(row) {}
    ZeroedParse(const ZeroedParse&) = delete;
    ZeroedParse& operator=(const ZeroedParse&) = delete;
    ~ZeroedParse() {
        if (std::uncaught_exceptions() > pending_) {
            for (auto& kept : rows_) {
                ZeroRow(kept.fields);
            }
        }
        ZeroRow(row_);
    }

  private:
    std::vector<NumberedRow>& rows_;
    CsvRow& row_;
    int pending_ = std::uncaught_exceptions();
};

// Growing moves the row to a new buffer, and its short fields live inside it:
// the old one is zeroed, not just freed. field is left zeroed.
void PushZeroing(CsvRow& row, std::string& field) {
    if (row.size() == row.capacity()) {
        CsvRow grown;
        grown.reserve(std::max<std::size_t>(2 * row.capacity(), 8));
        for (auto& moved : row) {
            grown.push_back(std::move(moved));
            core::SecureZeroString(moved);
        }
        row.swap(grown);
    }
    row.push_back(std::move(field));
    core::SecureZeroString(field);
}

}  // namespace

std::vector<NumberedRow> ParseNumberedCsv(std::string_view text, std::size_t maxRows) {
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    std::vector<NumberedRow> rows;
    CsvRow row;
    core::SecretText field;  // grows without leaving copies behind
    const ZeroedParse zeroed(rows, row);
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the current field was quoted and has ended
    size_t line = 1;         // of the character read
    size_t rowLine = 1;      // where the current row began
    size_t counted = 0;      // rows past maxRows, only counted
    auto endField = [&] {
        if (row.size() == kMaxCsvFields) {
            throw ECsvError(core::Fill(core::Tr("Line %1: a row has more than %2 fields"),
                                       {std::to_string(rowLine), std::to_string(kMaxCsvFields)}));
        }
        std::string text(field.Text());
        PushZeroing(row, text);
        field.Truncate(0);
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
        ZeroRow(row);
        row.clear();
        rowLine = line;
    };
    auto add = [&](char c) {
        if (field.Size() == kMaxCsvField) {
            throw ECsvError(core::Fill(core::Tr("Line %1: a field is longer than %2 bytes"),
                                       {std::to_string(rowLine), std::to_string(kMaxCsvField)}));
        }
        field.Append(c);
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
        } else if (c == '"' && field.Empty() && !wasQuoted) {
            quoted = true;
        } else if (wasQuoted) {
            throw ECsvError(
                core::Fill(core::Tr("Line %1: text follows a closing quote inside a field"),
                           {std::to_string(line)}));
        } else {
            add(c);  // a bare quote inside an unquoted field is kept, as spreadsheets do
        }
    }
    if (quoted) {
        throw ECsvError(core::Fill(core::Tr("Line %1: a quoted field is never closed"),
                                   {std::to_string(rowLine)}));
    }
    if (!field.Empty() || !row.empty() || wasQuoted) {
        endRow();
    }
    if (counted > 0) {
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
    // Reserved whole, so no outgrown copy of a password is freed behind us.
    std::size_t size = 2;
    for (const auto& field : fields) {
        size += field.size() * 2 + 3;
    }
    std::string line;
    line.reserve(size);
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
