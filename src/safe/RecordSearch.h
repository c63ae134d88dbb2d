#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "safe/RecordStore.h"

namespace quenzel::safe {

// The titles, in the list's order, of the records whose title, login, link,
// e-mail or notes contain utf8Text, letter case ignored as the list ignores it.
std::vector<std::string> SearchTitles(const RecordStore& records, std::string_view utf8Text);
// The same records' slots, in the same order.
std::vector<std::size_t> SearchSlots(const RecordStore& records, std::string_view utf8Text);

}  // namespace quenzel::safe
