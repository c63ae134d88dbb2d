/*
 * Looks at the bytes of an import before their meaning is used: the file's byte-order mark, a
 * field's encoding and the day in a date. A wrong mark concerns the whole file and throws, while
 * the other two checks return their verdict, so the caller can refuse one row or choose another
 * date.
 */
#include "safe/CsvText.h"

#include <array>

#include "core/Translate.h"
#include "safe/Csv.h"

namespace quenzel::safe {

namespace {

// A byte that continues a UTF-8 sequence: 10xxxxxx.
bool Continues(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (byte < 0x80) {
            length = 1;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they end in the last
            // branch, as do stray continuation bytes and 0xF5 and above.
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            // E0 followed by less than A0 would be an overlong form of a code point below U+0800;
            // ED followed by A0 or more would be a surrogate, from U+D800 on.
            low = byte == 0xE0 ? 0xA0 : 0x80;
            high = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            // F0 followed by less than 90 would stay below U+10000, and F4 90 would begin
            // U+110000, past the last code point.
            low = byte == 0xF0 ? 0x90 : 0x80;
            high = byte == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text. Tested first, as the reads below rely on all
        // its bytes being there.
        if (i + length > text.size()) {
            return false;
        }
        if (length > 1) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if (second < low || second > high) {
                return false;
            }
            for (std::size_t k = 2; k < length; ++k) {
                if (!Continues(static_cast<unsigned char>(text[i + k]))) {
                    return false;
                }
            }
        }
        i += length;
    }
    return true;
}

}  // namespace

void RefuseOtherEncodings(std::string_view text) {
    struct Mark {
        std::string_view bytes;
        const char* name;
    };
    // UTF-32 LE begins as UTF-16 LE does: it is looked for first.
    static const std::array<Mark, 4> marks = {{
        {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32"},
        {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32"},
        {"\xFF\xFE", "UTF-16"},
        {"\xFE\xFF", "UTF-16"},
    }};
    for (const auto& mark : marks) {
        // substr shortens itself to a text smaller than the mark, which then simply does not
        // match.
        if (text.substr(0, mark.bytes.size()) == mark.bytes) {
            throw ECsvError(core::Fill(
                core::Tr(
                    "The file is written in %1 (its byte-order mark says so); save it as UTF-8"),
                {mark.name}));
        }
    }
}

std::optional<std::string> UnreadableText(std::string_view text) {
    // NUL is valid UTF-8, so IsUtf8 would let it through.
    if (text.find('\0') != std::string_view::npos) {
        return core::Tr("holds a NUL byte");
    }
    if (!IsUtf8(text)) {
        return core::Tr("holds bytes that are not UTF-8");
    }
    return std::nullopt;
}

bool IsCalendarDay(std::string_view text) {
    // Gives -1 for a missing character or one that is no digit, which fails the range checks
    // below; a short or empty text is thus no day. Text after the tenth character is not looked
    // at, so a time may follow.
    auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (i >= text.size() || text[i] < '0' || text[i] > '9') {
                return -1;
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is known to be 1 to 12 here, so the index holds. 2000-02-29 passes (28 + 1),
    // 1900-02-29 does not, as 1900 is divisible by 100 but not by 400.
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace quenzel::safe
