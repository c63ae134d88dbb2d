#pragma once

#include <functional>
#include <string>
#include <vector>

#include "safe/RecordStore.h"

namespace quenzel::safe {

// The titles of the slots in use, in the order of the page's list and of
// `quenzel-cli safe list`: letter case ignored (Latin and Cyrillic, Ё right
// after Е), other characters by code point; titles equal but for case by code
// point, twins in slot order. With keep, only the records it keeps.
std::vector<std::string> SortedTitles(const RecordStore& records,
                                      const std::function<bool(const HeldRecord&)>& keep = {});
// The same records' slots, in the same order.
std::vector<std::size_t> SortedSlots(const RecordStore& records,
                                     const std::function<bool(const HeldRecord&)>& keep = {});

}  // namespace quenzel::safe
