#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "safe/RecordFields.h"
#include "safe/SafeRecordArray.h"

namespace quenzel::safe {

// The process's one collection of slots; empty at start-up.
SafeRecordArray& SafeRecords();

// The first slot in slot order that is in use and whose Title equals title byte
// for byte (letter case counts); nullptr when there is none.
SafeRecord* FindRecord(std::string_view title);

// These act on the record FindRecord(title) finds, and do nothing when none is found.
void ShowRecord(std::string_view title, RecordFields& page);
void StoreRecord(std::string_view title, const RecordFields& page);
// Zeroes all of the slot, which makes it free; it stays in place until packed.
void DeleteRecord(std::string_view title);

// Empties SafeRecords.
void ClearSafe();
// Drops the free slots; the records in use keep their order.
void PackSafe();

// The titles of the slots in use, in the order of the page's list and of
// `quenzel-cli safe list`: letter case ignored (Latin and Cyrillic, Ё right
// after Е), other characters by code point; titles equal but for case by code
// point, twins in slot order. With keep, only the records it keeps.
std::vector<std::string> SortedTitles(const std::function<bool(const SafeRecord&)>& keep = {});

}  // namespace quenzel::safe
