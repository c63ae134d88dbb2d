#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quenzel::safe {

using CsvRow = std::vector<std::string>;

// A file that is not well-formed CSV; the message names the row.
class ECsvError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// RFC 4180 as password managers write it: fields in double quotes may hold
// commas, line breaks and doubled quotes; rows end with CRLF or LF; a UTF-8
// byte-order mark at the start is dropped. Line breaks inside a field are kept
// as they stand. Blank lines between rows are skipped.
std::vector<CsvRow> ParseCsv(std::string_view text);

// One row, every field quoted (so KeePassXC and spreadsheets read any content),
// ended by CRLF as RFC 4180 has it.
std::string CsvLine(const CsvRow& fields);

}  // namespace quenzel::safe
