/*
 * Generates a byte stream from two keyed 256-byte permutations, PermP and PermQ, walked by
 * StepIndex, IndexP and IndexQ. The Create functions check their arguments, let Schedule stir the
 * key into the permutations and record the warm-up, which runs only when the first bytes are
 * requested. Requests then go through Step for a single byte or Stream for a run; both advance the
 * same state by the same rule, so calls can be mixed freely without changing the stream.
 */
#include "crypto/Zorvek.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "core/SecureZero.h"
#include "crypto/tables.h"

namespace quenzel::crypto {

namespace {

using Table = std::array<uint8_t, 256>;

// 2,048 steps stirring the key into x; j carries over between mixes.
void Mix(Table& x, uint8_t& j, const uint8_t* workKey, int count, const Table& workTable1,
         const Table& workTable2) {
    const unsigned keyMask = static_cast<unsigned>(count - 1);
    uint8_t index = j;
    for (unsigned n = 0; n < 2048; ++n) {
        const uint8_t t = static_cast<uint8_t>(n);
        const uint8_t k = workKey[n & keyMask];
        // The new index depends on the previous one through two further look-ups, so the steps
        // must run in order. The swap only moves bytes, so x stays a permutation if it was one.
        index =
            x[static_cast<uint8_t>(x[t] + workTable1[static_cast<uint8_t>(
                                              workTable2[static_cast<uint8_t>(k + t)] + index)])];
        std::swap(x[t], x[index]);
    }
    j = index;
}

uint8_t RotateLeft8(uint8_t value, unsigned count) {
    return static_cast<uint8_t>((value << count) | (value >> (8 - count)));
}

}  // namespace

void TZORVEK::CheckCount(int count, const char* what) {
    // The bound protects the fixed 256-byte arrays that Schedule and CreateFromKey copy count
    // bytes into.
    if (count < 1 || count > MaxKeyLength) {
        throw std::invalid_argument(std::string(what) + " must lie between 1 and 256");
    }
}

void TZORVEK::CheckWarmUp(int warmUp) {
    if (warmUp < 0) {
        throw std::invalid_argument("warm-up must not be negative");
    }
}

TZORVEK::~TZORVEK() {
    core::SecureZeroObject(*this);
}

TZORVEK TZORVEK::CreateFromKey(const uint8_t* key, int count, bool keepKey, int warmUp) {
    CheckCount(count, "key length");
    CheckWarmUp(warmUp);
    TZORVEK g;
    g.Schedule(key, count, false);
    if (keepKey) {
        g.KeptKeyLength_ = count;
        std::memcpy(g.KeptKey_.data(), key, static_cast<size_t>(count));
    }
    g.WarmUp_ = warmUp;
    return g;
}

TZORVEK TZORVEK::CreateFromText(std::string_view text, int keyLength, int warmUp) {
    CheckCount(keyLength, "key length");
    CheckWarmUp(warmUp);
    if (text.empty()) {
        throw std::invalid_argument("a text key must not be empty");
    }
    TZORVEK g;
    std::array<uint8_t, MaxKeyLength> buffer{};
    // Leaves WarmUp_ at 0, having spent its own warm-up on the key bytes; the caller's value must
    // therefore be set afterwards.
    g.ExpandText(text, buffer.data(), keyLength);
    // Starts again from the identity: the text reaches the state only through the buffer.
    g.Schedule(buffer.data(), keyLength, false);
    g.WarmUp_ = warmUp;
    core::SecureZeroObject(buffer);
    return g;
}

void TZORVEK::Rekey(const uint8_t* iv, int count) {
    CheckCount(count, "vector length");
    // Both checks come before any stirring, so a refused call leaves the generator as it was.
    if (KeptKeyLength_ == 0) {
        throw std::logic_error("Rekey needs a generator that kept its key, and runs only once");
    }
    // The vector goes in first and the kept key on top of it. Schedule does not touch WarmUp_: a
    // warm-up still pending runs after the rekeying, one already run is not repeated.
    Schedule(iv, count, true);
    Schedule(KeptKey_.data(), KeptKeyLength_, true);
    core::SecureZeroObject(KeptKey_);
    KeptKeyLength_ = 0;
}

void TZORVEK::Schedule(const uint8_t* key, int count, bool reuse) {
    uint8_t workKey[MaxKeyLength];
    // Works on a copy, because the substitutions below change the key bytes between mixes and the
    // caller's key, or KeptKey_, must stay intact.
    std::memcpy(workKey, key, static_cast<size_t>(count));
    Table workTable1 = BaseTable1;
    Table workTable2 = BaseTable2;
    if (!reuse) {
        for (int x = 0; x < 256; ++x) {
            PermP[x] = static_cast<uint8_t>(x);
        }
    }
    auto substitute = [&] {
        for (int x = 0; x < count; ++x) {
            workKey[x] = KeySubstitution[workKey[x]];
        }
    };
    auto mixP = [&] { Mix(PermP, IndexP, workKey, count, workTable1, workTable2); };

    // Reset once for the four mixes of PermP, so each starts from the index the last one left.
    IndexP = 0;
    substitute();
    mixP();
    // The freshly mixed permutation becomes a work table and the table's old contents are mixed
    // next. After the third swap the first permutation is back in PermP, so the fourth mix stirs
    // it a second time and its result stays.
    std::swap(PermP, workTable1);
    substitute();
    mixP();
    std::swap(PermP, workTable2);
    substitute();
    mixP();
    std::swap(PermP, workTable1);
    substitute();
    mixP();
    substitute();
    // The two substitutions around this swap both act on workKey alone; together they advance the
    // key bytes twice before PermQ is mixed.
    std::swap(workTable1, workTable2);
    substitute();

    if (!reuse) {
        PermQ = BaseTableQ;
    }
    IndexQ = 0;
    Mix(PermQ, IndexQ, workKey, count, workTable1, workTable2);
    StepIndex = 0;

    core::SecureZeroObject(workKey);
    core::SecureZeroObject(workTable1);
    core::SecureZeroObject(workTable2);
}

std::array<uint8_t, 64> TZORVEK::AccumulateText(std::string_view text) {
    const size_t length = text.size();
    std::array<uint8_t, 64> accumulator{};
    int eighthCount = 0;
    // A short text is read repeatedly until all 64 slots have been filled; a longer one wraps
    // round and folds into slots already in use.
    const size_t positions = length < 64 ? 64 : length;
    for (size_t i = 0; i < positions; ++i) {
        if (i % 8 == 7) {
            ++eighthCount;
        }
        const auto ch = static_cast<uint8_t>(text[i & (length - 1)]);
        // From the text's last position on, bytes are rotated by 1, 3, 5 or 7, so repeats differ
        // from the first reading. With 4 characters, position 3 rotates by (3 & 6) + 1 = 3, and
        // position 7, where eighthCount is already 1, by (8 & 6) + 1 = 1.
        const uint8_t b = i + 1 < length ? ch : RotateLeft8(ch, ((i + eighthCount) & 6) + 1);
        uint8_t& slot = accumulator[i % 64];
        // The sum is not wrapped to a byte, so TextSubstitution is indexed up to 510.
        slot = TextSubstitution[static_cast<unsigned>(b) + slot];
    }
    return accumulator;
}

void TZORVEK::ExpandText(std::string_view text, uint8_t* output, int count) {
    auto accumulator = AccumulateText(text);
    Schedule(accumulator.data(), 64, false);
    WarmUp_ = kTextWarmUp;
    FillBytes(output, count);
    core::SecureZeroObject(accumulator);
}

uint8_t TZORVEK::Step() {
    const auto s = static_cast<uint8_t>(StepIndex);
    IndexP = PermP[PermQ[static_cast<uint8_t>(IndexP + PermP[s])]];
    IndexQ = PermQ[PermP[static_cast<uint8_t>(IndexQ + PermQ[s])]];
    // Read after both indexes have moved but before the swaps; Stream and the lanes keep this
    // order too, or their bytes would differ.
    const uint8_t out = PermP[PermP[static_cast<uint8_t>(PermP[IndexP] + 1)]];
    std::swap(PermP[s], PermP[IndexP]);
    std::swap(PermQ[s], PermQ[IndexQ]);
    StepIndex = static_cast<uint8_t>(s + 1);
    return out;
}

// The first request runs the whole warm-up and returns the output of its last
// step; running all but that last step here leaves one ordinary step per byte.
void TZORVEK::RunPendingWarmUp() {
    // A warm-up of 768 drops 767 bytes here and the 768th is the first one returned, so 0 and 1
    // give the same stream. A warm-up of 5,000 takes two passes, of 4,096 and 903 bytes.
    if (WarmUp_ > 1) {
        uint8_t scratch[4096];
        int remaining = WarmUp_ - 1;
        WarmUp_ = 0;
        while (remaining > 0) {
            const int n = remaining < static_cast<int>(sizeof scratch)
                              ? remaining
                              : static_cast<int>(sizeof scratch);
            Stream<false>(scratch, n);
            remaining -= n;
        }
        core::SecureZeroObject(scratch);
    }
    WarmUp_ = 0;
}

template <bool Xor>
void TZORVEK::Stream(uint8_t* __restrict buffer, int64_t count) {
    // Local doubled copies: the buffer may alias the members but not these, and an
    // index up to 510 needs no mask, which takes an add off the dependent chain.
    alignas(64) uint8_t p[512];
    alignas(64) uint8_t q[512];
    std::memcpy(p, PermP.data(), 256);
    std::memcpy(p + 256, PermP.data(), 256);
    std::memcpy(q, PermQ.data(), 256);
    std::memcpy(q + 256, PermQ.data(), 256);
    size_t s = static_cast<uint8_t>(StepIndex);
    size_t ip = IndexP;
    size_t iq = IndexQ;
    auto step = [&]() -> uint64_t {
        const uint8_t ps = p[s];
        const uint8_t qs = q[s];
        ip = p[q[ip + ps]];
        iq = q[p[iq + qs]];
        const uint64_t out = p[p[p[ip] + 1]];
        const uint8_t pi = p[ip];
        // Each store goes to both halves; a stale upper half would give wrong bytes to any look-up
        // whose sum passes 255.
        p[s] = pi;
        p[s + 256] = pi;
        p[ip] = ps;
        p[ip + 256] = ps;
        const uint8_t qi = q[iq];
        q[s] = qi;
        q[s + 256] = qi;
        q[iq] = qs;
        q[iq + 256] = qs;
        s = (s + 1) & 255;
        return out;
    };
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        uint64_t word = 0;
        for (int b = 0; b < 8; ++b) {
            // The first step lands in the lowest byte, which a little-endian machine stores first,
            // so whole words and the byte-wise tail produce one continuous stream.
            word |= step() << (8 * b);
        }
        uint64_t data;
        if constexpr (Xor) {
            std::memcpy(&data, buffer + k, 8);
            data ^= word;
        } else {
            data = word;
        }
        std::memcpy(buffer + k, &data, 8);
    }
    for (; k < count; ++k) {
        const auto out = static_cast<uint8_t>(step());
        buffer[k] = Xor ? static_cast<uint8_t>(buffer[k] ^ out) : out;
    }
    // Without this write-back the next request would repeat the same bytes.
    std::memcpy(PermP.data(), p, 256);
    std::memcpy(PermQ.data(), q, 256);
    StepIndex = static_cast<int>(s);
    IndexP = static_cast<uint8_t>(ip);
    IndexQ = static_cast<uint8_t>(iq);
    core::SecureZeroObject(p);
    core::SecureZeroObject(q);
}

uint8_t TZORVEK::NextByte() {
    RunPendingWarmUp();
    // Works on the members directly, sparing a single byte the table copies that Stream makes and
    // wipes.
    return Step();
}

uint32_t TZORVEK::NextDword() {
    uint8_t bytes[4];
    FillBytes(bytes, 4);
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint64_t TZORVEK::NextQword() {
    uint8_t bytes[8];
    FillBytes(bytes, 8);
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        // Starts from the last byte so that the first drawn ends up least significant, as in
        // NextDword.
        value = value << 8 | bytes[i];
    }
    return value;
}

void TZORVEK::FillBytes(uint8_t* buffer, int64_t count) {
    // An empty request returns before the warm-up, which stays pending.
    if (count <= 0) {
        return;
    }
    RunPendingWarmUp();
    Stream<false>(buffer, count);
}

// Two generators in the same state undo each other: XORing the same stream a second time restores
// the buffer.
void TZORVEK::XorBytes(uint8_t* buffer, int64_t count) {
    if (count <= 0) {
        return;
    }
    RunPendingWarmUp();
    Stream<true>(buffer, count);
}

}  // namespace quenzel::crypto
