/*
 * Reads and writes single fields of a record through a table that gives each text field's offset,
 * size and storage form. FieldInfo turns a field into its table row, FieldBytes turns the row into
 * an address inside the record, and ReadField and WriteField then follow one of two forms, length
 * byte or zero byte. The creation time is outside the table and has its own pair of functions.
 */
#include "safe/SafeRecord.h"

#include <strings.h>
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/Translate.h"

namespace quenzel::safe {

namespace {

// Enum value, name, offset and size all come from one token, so a row cannot mix two fields.
#define QUENZEL_FIELD(name, zeroTerminated, label)                                    \
    SafeFieldInfo {                                                                   \
        SafeField::name, #name, offsetof(SafeRecord, name), sizeof(SafeRecord::name), \
            zeroTerminated, label                                                     \
    }

uint8_t* FieldBytes(SafeRecord& record, const SafeFieldInfo& info) {
    return reinterpret_cast<uint8_t*>(&record) + info.offset;
}

const uint8_t* FieldBytes(const SafeRecord& record, const SafeFieldInfo& info) {
    return reinterpret_cast<const uint8_t*>(&record) + info.offset;
}

}  // namespace

// The labels are shown through core::Tr.
const std::array<SafeFieldInfo, 13> kSafeFields = {
    QUENZEL_FIELD(Title, false, core::TrLater("Title:")),
    QUENZEL_FIELD(Login, false, core::TrLater("Login:")),
    QUENZEL_FIELD(Password, false, core::TrLater("Password:")),
    QUENZEL_FIELD(OtherInfo, true, core::TrLater("Other information:")),
    QUENZEL_FIELD(Description, true, core::TrLater("Description:")),
    QUENZEL_FIELD(Link, false, core::TrLater("Link to page:")),
    QUENZEL_FIELD(EMail, false, core::TrLater("E-Mail:")),
    QUENZEL_FIELD(Phone, false, core::TrLater("Phone:")),
    QUENZEL_FIELD(SecretQuestion, false, core::TrLater("Secret question:")),
    QUENZEL_FIELD(Answer, false, core::TrLater("Answer:")),
    QUENZEL_FIELD(Creator, false, core::TrLater("Creator:")),
    QUENZEL_FIELD(Subject, false, core::TrLater("Subject:")),
    QUENZEL_FIELD(Replacement, false, core::TrLater("Replacement:")),
};

#undef QUENZEL_FIELD

// The enum value serves as the index, so the rows of kSafeFields must stand in the order of
// SafeField.
const SafeFieldInfo& FieldInfo(SafeField field) {
    return kSafeFields[static_cast<std::size_t>(field)];
}

std::optional<SafeField> FieldByName(std::string_view name) {
    for (const auto& info : kSafeFields) {
        // Lengths are compared first: name need not end in a zero byte, and a mere beginning such
        // as "Log" must not match "Login".
        if (std::strlen(info.name) == name.size() &&
            strncasecmp(info.name, name.data(), name.size()) == 0) {
            return info.field;
        }
    }
    return std::nullopt;
}

std::string ReadField(const SafeRecord& record, SafeField field) {
    const auto& info = FieldInfo(field);
    const uint8_t* bytes = FieldBytes(record, info);
    if (!info.zeroTerminated) {
        return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]);
    }
    const void* zero = std::memchr(bytes, 0, info.size);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - bytes) : info.size;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

void WriteField(SafeRecord& record, SafeField field, std::string_view text) {
    const auto& info = FieldInfo(field);
    uint8_t* bytes = FieldBytes(record, info);
    if (!info.zeroTerminated) {
        // A text of 300 bytes is cut to 255, the largest count the length byte can hold.
        const std::size_t length = std::min(text.size(), kShortTextMax);
        bytes[0] = static_cast<uint8_t>(length);
        std::memcpy(bytes + 1, text.data(), length);
        return;
    }
    const std::size_t length = std::min(text.size(), info.size);
    std::memcpy(bytes, text.data(), length);
    // A text that fills the field gets no zero byte; ReadField then takes info.size as its length.
    if (length < info.size) {
        bytes[length] = 0;
    }
}

double ReadCreated(const SafeRecord& record) {
    uint64_t bits = 0;
    // Byte 7 is the most significant, so it is shifted in first: 00 00 00 00 00 00 F0 3F gives
    // 0x3FF0000000000000, which is 1.0.
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | record.Created[i];
    }
    return std::bit_cast<double>(bits);
}

void WriteCreated(SafeRecord& record, double created) {
    auto bits = std::bit_cast<uint64_t>(created);
    for (auto& byte : record.Created) {
        byte = static_cast<uint8_t>(bits);
        bits >>= 8;
    }
}

}  // namespace quenzel::safe
