/*
 * Packs a slot into a small header and its trimmed fields, reads single values from that form and
 * unpacks it again. HoldRecord writes where each field ends; Held turns two neighbouring ends into
 * a span, on which the field readers and RestoreRecord build. The ends are written in the order of
 * kSafeFields but looked up by the value of SafeField, so the two orders must agree.
 */
#include "safe/HeldRecord.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quenzel::safe {

namespace {

// The ends start behind InUse (1 byte) and Created (8 bytes).
constexpr std::size_t kEndsAt = 9;

uint32_t GetEnd(std::span<const uint8_t> bytes, std::size_t index) {
    const uint8_t* at = bytes.data() + kEndsAt + 4 * index;
    // Put together byte by byte, so neither the alignment of the record nor the machine's byte
    // order matters.
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void PutEnd(uint8_t* at, uint32_t end) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(end >> (8 * i));
    }
}

// The field's length up to its last non-zero byte. Most of a slot is zeros, so
// whole chunks are looked at first, 1,024 bytes by the library's vectorised
// memcmp against zeros, then 64: a byte at a time would cost as much as the
// decompression that filled the slot.
std::size_t UsedLength(const uint8_t* field, std::size_t size) {
    static constexpr uint8_t kZeros[1024] = {};
    std::size_t length = size;
    while (length >= sizeof kZeros &&
           std::memcmp(field + length - sizeof kZeros, kZeros, sizeof kZeros) == 0) {
        length -= sizeof kZeros;
    }
    // A 200-byte field holding 5 bytes goes 200, 136, 72, 8 here, and the last loop takes it from
    // 8 to 5. That loop never has more than 64 bytes to step over.
    while (length >= 64) {
        uint64_t any = 0;
        for (std::size_t i = 0; i < 64; i += 8) {
            uint64_t word;
            // Copied, not read through a cast pointer, as a field need not be aligned for 8-byte
            // reads.
            std::memcpy(&word, field + length - 64 + i, 8);
            any |= word;
        }
        if (any != 0) {
            break;
        }
        length -= 64;
    }
    while (length > 0 && field[length - 1] == 0) {
        --length;
    }
    return length;
}

const uint8_t* SlotBytes(const SafeRecord& slot) {
    return reinterpret_cast<const uint8_t*>(&slot);
}

}  // namespace

std::span<const uint8_t> HeldRecord::Held(SafeField field) const {
    const auto index = static_cast<std::size_t>(field);
    // The first field has no end before it and starts at 0. With ends 6, 6, 14 the second field is
    // empty and the third has bytes 6 to 13.
    const uint32_t begin = index == 0 ? 0 : GetEnd(bytes_, index - 1);
    const uint32_t end = GetEnd(bytes_, index);
    return bytes_.subspan(kHeaderSize + begin, end - begin);
}

std::string ReadField(const HeldRecord& record, SafeField field) {
    const auto held = record.Held(field);
    const auto& info = FieldInfo(field);
    if (!info.zeroTerminated) {
        // Nothing held means that the length byte was zero too.
        if (held.empty()) {
            return {};
        }
        // The length byte may reach past the held bytes into the zeros behind them.
        std::string text(held[0], '\0');
        // With a length byte of 5 and only "ab" held behind it, 2 bytes are copied and the other 3
        // stay the zeros text was filled with.
        const std::size_t present = std::min<std::size_t>(held[0], held.size() - 1);
        std::memcpy(text.data(), held.data() + 1, present);
        return text;
    }
    // Bytes behind the first zero are left from an older value and are not part of the text. No
    // zero is found when the text runs to the end of the held bytes.
    const void* zero = std::memchr(held.data(), 0, held.size());
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - held.data())
             : held.size();
    return std::string(reinterpret_cast<const char*>(held.data()), length);
}

double ReadCreated(const HeldRecord& record) {
    uint64_t bits = 0;
    const auto bytes = record.CreatedBytes();
    // Created is little-endian, so the highest byte is taken first.
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | bytes[static_cast<std::size_t>(i)];
    }
    return std::bit_cast<double>(bits);
}

bool HasTitle(const HeldRecord& record, std::string_view title) {
    if (!InUse(record) || title.size() > kShortTextMax) {
        return false;
    }
    const auto held = record.Held(SafeField::Title);
    // An empty title may still have old bytes behind its zero length byte, so held need not be
    // empty.
    if (title.empty()) {
        return held.empty() || held[0] == 0;
    }
    // The size is tested first, which keeps held[0] and memcmp within the held bytes.
    return held.size() >= title.size() + 1 && held[0] == title.size() &&
           std::memcmp(held.data() + 1, title.data(), title.size()) == 0;
}

void HoldRecord(const SafeRecord& slot, SecureBytes& out) {
    std::array<std::size_t, kSafeFields.size()> used{};
    std::size_t total = 0;
    // All lengths are measured first, so out is resized once for the whole record.
    for (std::size_t i = 0; i < kSafeFields.size(); ++i) {
        const auto& info = kSafeFields[i];
        used[i] = UsedLength(SlotBytes(slot) + info.offset, info.size);
        total += used[i];
    }
    const std::size_t start = out.size();
    out.resize(start + HeldRecord::kHeaderSize + total);
    // Taken after the resize, which may move the buffer.
    uint8_t* at = out.data() + start;
    at[0] = slot.InUse;
    std::memcpy(at + 1, slot.Created, 8);
    uint8_t* fields = at + HeldRecord::kHeaderSize;
    uint32_t end = 0;
    for (std::size_t i = 0; i < kSafeFields.size(); ++i) {
        // end is still the end of the field before, which is where this one starts.
        std::memcpy(fields + end, SlotBytes(slot) + kSafeFields[i].offset, used[i]);
        end += static_cast<uint32_t>(used[i]);
        PutEnd(at + kEndsAt + 4 * i, end);
    }
}

void RestoreRecord(const HeldRecord& record, SafeRecord& slot) {
    auto* bytes = reinterpret_cast<uint8_t*>(&slot);
    slot.InUse = record.InUseByte();
    std::memcpy(slot.Created, record.CreatedBytes().data(), 8);
    for (const auto& info : kSafeFields) {
        const auto held = record.Held(info.field);
        std::memcpy(bytes + info.offset, held.data(), held.size());
        // Puts back the zeros HoldRecord cut off, overwriting whatever the slot held there.
        std::memset(bytes + info.offset + held.size(), 0, info.size - held.size());
    }
}

}  // namespace quenzel::safe
