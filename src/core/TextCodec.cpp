#include "core/TextCodec.h"

#include <array>
#include <cstdint>

#include "core/SecureZero.h"

namespace quenzel::core {

namespace {

// Unicode of bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F. 0x98 has no
// character of its own; it stands for the C1 control U+0098, so that a field
// holding it is shown and stored again unchanged.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char32_t ByteToUnicode(uint8_t b) {
    if (b < 0x80) {
        return b;
    }
    if (b >= 0xC0) {
        return 0x0410 + (b - 0xC0);
    }
    return kHighHalf[b - 0x80];
}

std::optional<uint8_t> UnicodeToByte(char32_t c) {
    if (c < 0x80) {
        return static_cast<uint8_t>(c);
    }
    if (c >= 0x0410 && c <= 0x044F) {
        return static_cast<uint8_t>(0xC0 + (c - 0x0410));
    }
    for (size_t i = 0; i < kHighHalf.size(); ++i) {
        if (kHighHalf[i] == c) {
            return static_cast<uint8_t>(0x80 + i);
        }
    }
    return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

char32_t Cp1251ToUnicode(uint8_t byte) {
    return ByteToUnicode(byte);
}

std::optional<uint8_t> UnicodeToCp1251(char32_t c) {
    return UnicodeToByte(c);
}

// The text is often a password or a note: what was converted before a refusal
// is zeroed, and the result never grows out of (and leaves behind) its buffer.
std::optional<std::string> Utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto refuse = [&out]() -> std::optional<std::string> {
        SecureZero(out.data(), out.size());
        return std::nullopt;
    };
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        int extra = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            c = lead & 0x07;
        } else {
            return refuse();
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= utf8.size()) {
                return refuse();
            }
            const auto cont = static_cast<uint8_t>(utf8[i + k]);
            if ((cont & 0xC0) != 0x80) {
                return refuse();
            }
            c = (c << 6) | (cont & 0x3F);
        }
        // Overlong forms and surrogates are not valid UTF-8.
        static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (c < kMinimum[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            return refuse();
        }
        const auto byte = UnicodeToByte(c);
        if (!byte) {
            return refuse();
        }
        out += static_cast<char>(*byte);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 3);  // the most a byte becomes
    for (char ch : cp1251) {
        AppendUtf8(out, ByteToUnicode(static_cast<uint8_t>(ch)));
    }
    return out;
}

}  // namespace quenzel::core
