#pragma once

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quenzel::safe {

using CsvRow = std::vector<std::string>;

// A row and the line of the file it starts on (a quoted field spanning lines
// counts its lines), so that every message names what an editor shows.
struct NumberedRow {
    std::size_t line = 0;
    CsvRow fields;
};

// A file that is not well-formed CSV; the message names the row.
class ECsvError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// RFC 4180 as password managers write it: fields in double quotes may hold
// commas, line breaks and doubled quotes; rows end with CRLF or LF; a UTF-8
// byte-order mark at the start is dropped. Line breaks inside a field are kept
// as they stand. Blank lines between rows are skipped. A field longer than
// kMaxCsvField, or a row of more than
// kMaxCsvFields fields, is refused. Past maxRows rows the rest is only counted, and
// ECsvTooManyRows names how many there are, before they take any memory.
// Messages name the line, never a field's content.
std::vector<NumberedRow> ParseNumberedCsv(
    std::string_view text, std::size_t maxRows = std::numeric_limits<std::size_t>::max());
std::vector<CsvRow> ParseCsv(std::string_view text,
                             std::size_t maxRows = std::numeric_limits<std::size_t>::max());

// The longest text a record holds (65,536 bytes of code page 1251) written in
// UTF-8, where a character takes up to 3 bytes: a longer field can never fit.
constexpr std::size_t kMaxCsvField = 3 * 65536;

// Far more columns than any password manager writes; a row of bare commas
// would otherwise cost memory out of all proportion to the file.
constexpr std::size_t kMaxCsvFields = 64;

class ECsvTooManyRows : public ECsvError {
  public:
    explicit ECsvTooManyRows(std::size_t rows)
        : ECsvError("The file holds " + std::to_string(rows) + " rows"), rows_(rows) {}
    std::size_t Rows() const { return rows_; }

  private:
    std::size_t rows_;
};

// One row, every field quoted (so KeePassXC and spreadsheets read any content),
// ended by CRLF as RFC 4180 has it.
std::string CsvLine(const CsvRow& fields);

}  // namespace quenzel::safe
