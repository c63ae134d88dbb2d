/*
 * Keeps the process's records in one array and finds them by scanning it for a title. Showing,
 * storing and deleting go through FindRecord, so among equal titles they touch just the first
 * match. Deleting leaves a free slot behind, which the scans pass over until PackSafe removes it.
 */
#include "safe/SafeRecords.h"

#include <algorithm>
#include <cstring>

#include "core/SecureZero.h"
#include "core/TextCodec.h"

namespace quenzel::safe {

SafeRecordArray& SafeRecords() {
    static SafeRecordArray records;
    return records;
}

SafeRecord* FindRecord(std::string_view title) {
    if (title.size() > 255) {
        return nullptr;  // no stored title is that long
    }
    for (auto& record : SafeRecords()) {
        if (InUse(record) && record.Title[0] == title.size() &&
            std::memcmp(record.Title + 1, title.data(), title.size()) == 0) {
            // Points into the array's block, so it must not be kept across PackSafe, ClearSafe or
            // an append that grows the array.
            return &record;
        }
    }
    return nullptr;
}

void ShowRecord(std::string_view title, RecordFields& page) {
    if (const SafeRecord* record = FindRecord(title)) {
        ShowFields(*record, page);
    }
}

void StoreRecord(std::string_view title, const RecordFields& page) {
    if (SafeRecord* record = FindRecord(title)) {
        StoreFields(*record, page);
    }
}

void DeleteRecord(std::string_view title) {
    if (SafeRecord* record = FindRecord(title)) {
        core::SecureZeroObject(*record);
    }
}

void ClearSafe() {
    SafeRecords().Clear();
}

void PackSafe() {
    auto& records = SafeRecords();
    std::size_t inUse = 0;
    for (const auto& record : records) {
        inUse += InUse(record) ? 1 : 0;
    }
    // Sized by the count above, so the copies fill it exactly: with slots 1 and 3 in use out of
    // four, they land in 0 and 1. The old array stays whole until the move below.
    SafeRecordArray packed(inUse);
    std::size_t next = 0;
    for (const auto& record : records) {
        if (InUse(record)) {
            std::memcpy(&packed[next++], &record, sizeof(SafeRecord));
        }
    }
    records = std::move(packed);
}

std::vector<std::string> SortedTitles() {
    struct Line {
        std::string title, key;
    };
    std::vector<Line> lines;
    for (const auto& record : SafeRecords()) {
        if (InUse(record)) {
            std::string title = ReadField(record, SafeField::Title);
            // UTF-8 bytes compare in code point order.
            std::string key = core::Cp1251ToUtf8(title);
            lines.push_back({std::move(title), std::move(key)});
        }
    }
    // Stable, so records with equal keys stay in slot order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.key < b.key; });
    std::vector<std::string> titles;
    titles.reserve(lines.size());
    for (auto& line : lines) {
        titles.push_back(std::move(line.title));
    }
    return titles;
}

}  // namespace quenzel::safe
