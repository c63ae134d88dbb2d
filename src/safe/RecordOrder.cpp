#include "safe/RecordOrder.h"

#include <algorithm>

#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "safe/LetterCase.h"

namespace quenzel::safe {

namespace {

// One weight per character: letter case folded (Latin and Cyrillic), Ё filed
// right after Е as Russian dictionaries have it, anything else by code point.
std::u32string CollationKey(const std::string& utf8) {
    std::u32string key = FoldedCodePoints(utf8);
    for (char32_t& c : key) {
        c = c == 0x0451 ? 0x0435 * 2 + 1 : c * 2;
    }
    return key;
}

}  // namespace

// The lines are sorted by index, so that no title is moved (and a copy left
// behind in a short string's own buffer); every working copy is zeroed.
std::vector<std::size_t> SortedSlots(const RecordStore& records,
                                     const std::function<bool(const HeldRecord&)>& keep) {
    struct Line {
        std::size_t slot;
        std::string utf8;
        std::u32string key;
    };
    std::vector<Line> lines;
    lines.reserve(records.size());
    for (std::size_t slot = 0; slot < records.size(); ++slot) {
        const HeldRecord record = records[slot];
        if (InUse(record) && (!keep || keep(record))) {
            Line& line = lines.emplace_back();
            line.slot = slot;
            std::string title = ReadField(record, SafeField::Title);
            line.utf8 = core::Cp1251ToUtf8(title);
            core::SecureZeroString(title);
            line.key = CollationKey(line.utf8);
        }
    }
    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Titles equal but for case go by code point (UTF-8 bytes compare so), so
    // the order never depends on the slots.
    std::stable_sort(order.begin(), order.end(), [&lines](std::size_t a, std::size_t b) {
        const Line& x = lines[a];
        const Line& y = lines[b];
        return x.key != y.key ? x.key < y.key : x.utf8 < y.utf8;
    });
    std::vector<std::size_t> slots;
    slots.reserve(lines.size());
    for (const std::size_t i : order) {
        slots.push_back(lines[i].slot);
    }
    for (auto& line : lines) {
        core::SecureZeroString(line.utf8);
        core::SecureZeroString(line.key);
    }
    return slots;
}

std::vector<std::string> SortedTitles(const RecordStore& records,
                                      const std::function<bool(const HeldRecord&)>& keep) {
    const std::vector<std::size_t> slots = SortedSlots(records, keep);
    std::vector<std::string> titles;
    titles.reserve(slots.size());  // never regrown: a moved short title leaves its bytes behind
    for (const std::size_t slot : slots) {
        titles.push_back(ReadField(records[slot], SafeField::Title));
    }
    return titles;
}

}  // namespace quenzel::safe
