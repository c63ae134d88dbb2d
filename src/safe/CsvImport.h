#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "safe/RecordStore.h"

namespace quenzel::safe {

struct ImportSummary {
    std::size_t imported = 0, skipped = 0, refused = 0;
    // What happened to each row that did not come in, in file order.
    std::vector<std::string> lines;
    // "Imported 3, skipped 1, refused 0."
    std::string Text() const;
};

// Appends a record for every row of another password manager's CSV export
// (format told by the names of its columns) to records. A row is skipped when a
// record of its title has its login and password, so importing a file twice adds
// nothing; another account under a title the safe has comes in under a distinct
// one (see CsvTwins). A row whose fields do not line up with the header, or with
// a text its field cannot hold (NUL, not UTF-8, too long, outside code page
// 1251) is refused. Messages name rows by the line they start on and never show
// a field's content. Rows
// without a created date get now. Throws ECsvError, changing nothing, when the
// text is not UTF-8 CSV or its header is not a known one, and ECsvTooManyRows when its
// rows and the slots there are could pass kMaxSlots (before the rows take memory).
ImportSummary ImportCsv(std::string_view text, RecordStore& records, double now);

}  // namespace quenzel::safe
