#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "safe/SafeRecord.h"
#include "safe/SecureBytes.h"

namespace quenzel::safe {

// A record as the safe holds it in memory: its slot's bytes with each field cut
// after its last non-zero byte, so a record costs what it holds, not its
// 84,745-byte slot. Whatever lies in a field behind its text (the rest of a
// longer value written before) is kept, so the slot comes back byte for byte.
// A view into the store that holds it: valid until the store changes.
//
// Held as: InUse (1 byte), Created (8), the end of each of the 13 fields (4
// bytes each, little-endian, counted from the first field's start), the fields.
class HeldRecord {
  public:
    static constexpr std::size_t kHeaderSize = 1 + 8 + 4 * kSafeFields.size();

    explicit HeldRecord(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    uint8_t InUseByte() const { return bytes_[0]; }
    // The field's bytes up to its last non-zero one; the slot holds zeros after them.
    std::span<const uint8_t> Held(SafeField field) const;
    std::span<const uint8_t> CreatedBytes() const { return bytes_.subspan(1, 8); }
    std::span<const uint8_t> Bytes() const { return bytes_; }

  private:
    std::span<const uint8_t> bytes_;
};

inline bool InUse(const HeldRecord& record) {
    return record.InUseByte() == 1;
}

// As ReadField of the slot the record was held from.
std::string ReadField(const HeldRecord& record, SafeField field);
double ReadCreated(const HeldRecord& record);
// Whether the record is in use and its Title is title, byte for byte.
bool HasTitle(const HeldRecord& record, std::string_view title);

// Appends the slot's record as held to out.
void HoldRecord(const SafeRecord& slot, SecureBytes& out);
// Every byte of slot from the record.
void RestoreRecord(const HeldRecord& record, SafeRecord& slot);

}  // namespace quenzel::safe
