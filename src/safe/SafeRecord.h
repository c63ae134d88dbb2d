#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenzel::safe {

// One slot of the safe, held in memory and stored in "safe.pak" in exactly this
// layout: byte arrays only, so there is no padding and no alignment to respect.
// Text is Windows-1251 bytes.
struct SafeRecord {
    uint8_t InUse;  // 1: the slot holds a record; anything else: a free slot
    uint8_t Title[256];
    uint8_t Login[256];
    uint8_t Password[256];
    uint8_t OtherInfo[65536];
    uint8_t Description[16384];
    uint8_t Link[256];
    uint8_t EMail[256];
    uint8_t Phone[256];
    uint8_t SecretQuestion[256];
    uint8_t Answer[256];
    uint8_t Creator[256];
    uint8_t Subject[256];
    uint8_t Replacement[256];
    uint8_t Created[8];  // double, little-endian: days since 30 Dec 1899, local time
};

constexpr std::size_t kSafeRecordSize = 84745;
// The most bytes a short text keeps; longer ones are cut to it.
constexpr std::size_t kShortTextMax = 255;
static_assert(sizeof(SafeRecord) == kSafeRecordSize);
static_assert(offsetof(SafeRecord, OtherInfo) == 769);
static_assert(offsetof(SafeRecord, Description) == 66305);
static_assert(offsetof(SafeRecord, Link) == 82689);
static_assert(offsetof(SafeRecord, Created) == 84737);

// The record's text fields in layout order; each has one edit control on the page.
enum class SafeField {
    Title,
    Login,
    Password,
    OtherInfo,
    Description,
    Link,
    EMail,
    Phone,
    SecretQuestion,
    Answer,
    Creator,
    Subject,
    Replacement,
};

struct SafeFieldInfo {
    SafeField field;
    const char* name;     // the field's name, also the command line's --field
    std::size_t offset;   // within SafeRecord
    std::size_t size;     // bytes the field takes
    bool zeroTerminated;  // else a short text: a length byte and up to 255 bytes
    const char* label;    // beside its control on the page
};

extern const std::array<SafeFieldInfo, 13> kSafeFields;

const SafeFieldInfo& FieldInfo(SafeField field);
// Matches the names without regard to letter case.
std::optional<SafeField> FieldByName(std::string_view name);

inline bool InUse(const SafeRecord& record) {
    return record.InUse == 1;
}

// A short text up to its length byte; a zero-terminated text up to its first zero
// byte, or the whole field when it holds none.
std::string ReadField(const SafeRecord& record, SafeField field);
// Cuts text to what the field holds (255 bytes, or the zero-terminated field's
// size). Only the new value's bytes and its length or zero byte are written:
// what lies behind a shorter value stays as it was.
void WriteField(SafeRecord& record, SafeField field, std::string_view text);

// A short text as it will be stored: its first 255 bytes.
inline std::string_view StoredShortText(std::string_view text) {
    return text.substr(0, kShortTextMax);
}

double ReadCreated(const SafeRecord& record);
void WriteCreated(SafeRecord& record, double created);

}  // namespace quenzel::safe
