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
// (format told by its header) to records. A row whose title a record already
// has is skipped, so importing a file twice adds nothing; a row with a text its
// field cannot hold (too long, or outside code page 1251) is refused. Rows
// without a created date get now. Throws ECsvError, changing nothing, when the
// text is not CSV or its header is not a known one, and ECsvTooManyRows when its
// rows and the slots there are could pass kMaxSlots (before the rows take memory).
ImportSummary ImportCsv(std::string_view text, RecordStore& records, double now);

}  // namespace quenzel::safe
