#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quenzel::crypto {

// The keyed byte generator: stream cipher, key stretcher and random source.
// Two generators built with the same arguments give the same stream. Calls
// outside the contract throw std::invalid_argument.
class TZORVEK {
  public:
    static constexpr int MaxKeyLength = 256;

    // Keys from the first count bytes of key (1..256); keepKey keeps them for one Rekey.
    static TZORVEK CreateFromKey(const uint8_t* key, int count, bool keepKey, int warmUp);
    // Keys from a non-empty 8-bit text expanded into keyLength (1..256) key bytes.
    static TZORVEK CreateFromText(std::string_view text, int keyLength, int warmUp);

    TZORVEK(const TZORVEK&) = default;
    TZORVEK& operator=(const TZORVEK&) = default;
    ~TZORVEK();

    // Stirs iv, then the kept key, into the permutations; forgets the kept key.
    void Rekey(const uint8_t* iv, int count);

    uint8_t NextByte();
    uint32_t NextDword();  // little-endian: the first byte is the least significant
    uint64_t NextQword();
    void FillBytes(uint8_t* buffer, int64_t count);
    void XorBytes(uint8_t* buffer, int64_t count);

    const std::array<uint8_t, MaxKeyLength>& KeptKey() const { return KeptKey_; }
    int KeptKeyLength() const { return KeptKeyLength_; }
    int WarmUp() const { return WarmUp_; }

  private:
    TZORVEK() = default;

    void Schedule(const uint8_t* key, int count, bool reuse);
    void ExpandText(std::string_view text, uint8_t* output, int count);
    void RunPendingWarmUp();
    uint8_t Step();
    template <bool Xor>
    void Stream(uint8_t* __restrict buffer, int64_t count);

    std::array<uint8_t, 256> PermP{};
    std::array<uint8_t, 256> PermQ{};
    int StepIndex = 0;
    uint8_t IndexP = 0;
    uint8_t IndexQ = 0;
    std::array<uint8_t, MaxKeyLength> KeptKey_{};
    int KeptKeyLength_ = 0;
    int WarmUp_ = 0;
};

}  // namespace quenzel::crypto
