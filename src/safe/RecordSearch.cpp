/*
 * Finds the records that contain a text. The text is folded once, and a filter that looks for it
 * in folded fields goes to SortedTitles or SortedSlots, which ask it about slots in use only and
 * put the matches in order.
 */
#include "safe/RecordSearch.h"

#include <array>

#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "safe/LetterCase.h"
#include "safe/RecordOrder.h"

namespace quenzel::safe {

namespace {

constexpr std::array kSearchedFields = {SafeField::Title, SafeField::Login, SafeField::Link,
                                        SafeField::EMail, SafeField::OtherInfo};

// An empty wanted is found at position 0, so it matches every record asked about.
bool Contains(const HeldRecord& record, SafeField field, const std::u32string& wanted) {
    std::string cp1251 = ReadField(record, field);
    std::string utf8 = core::Cp1251ToUtf8(cp1251);
    std::u32string folded = FoldedCodePoints(utf8);
    const bool found = folded.find(wanted) != std::u32string::npos;
    core::SecureZero(cp1251.data(), cp1251.size());
    core::SecureZero(utf8.data(), utf8.size());
    // Zeroing counts bytes, not characters: 10 folded characters take 40.
    core::SecureZero(folded.data(), folded.size() * sizeof(char32_t));
    return found;
}

// Whether the record's title, login, link, e-mail or notes contain wanted.
bool Matches(const HeldRecord& record, const std::u32string& wanted) {
    for (const SafeField field : kSearchedFields) {
        if (Contains(record, field, wanted)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> SearchTitles(const RecordStore& records, std::string_view utf8Text) {
    const std::u32string wanted = FoldedCodePoints(utf8Text);
    // The filter holds wanted by reference, which works because SortedTitles is done calling it
    // before it returns.
    return SortedTitles(records,
                        [&wanted](const HeldRecord& record) { return Matches(record, wanted); });
}

std::vector<std::size_t> SearchSlots(const RecordStore& records, std::string_view utf8Text) {
    const std::u32string wanted = FoldedCodePoints(utf8Text);
    return SortedSlots(records,
                       [&wanted](const HeldRecord& record) { return Matches(record, wanted); });
}

}  // namespace quenzel::safe
