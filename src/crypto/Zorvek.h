#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

    // Side by side: each call does to every text or generator exactly what the call
    // for one does. One generator keeps a core waiting on each table look-up in
    // turn; several independent ones fill those waits. The generators are
    // distinct: one passed twice would be stepped as two.
    static constexpr int LanesAtOnce = 6;  // beyond this, they run in turns
    static std::vector<TZORVEK> CreateFromTexts(std::span<const std::string_view> texts,
                                                int keyLength, int warmUp);
    // The same count for all.
    static void FillBytesEach(std::span<TZORVEK* const> generators,
                              std::span<uint8_t* const> buffers, int64_t count);
    // A count of its own for each: side by side as far as the shortest.
    static void FillBytesEach(std::span<TZORVEK* const> generators,
                              std::span<uint8_t* const> buffers, std::span<const int64_t> counts);
    static void RekeyEach(std::span<TZORVEK* const> generators, std::span<const uint8_t* const> ivs,
                          int count);
    // Runs the warm-ups that the first request of each would run.
    static void RunWarmUpEach(std::span<TZORVEK* const> generators);

    const std::array<uint8_t, MaxKeyLength>& KeptKey() const { return KeptKey_; }
    int KeptKeyLength() const { return KeptKeyLength_; }
    int WarmUp() const { return WarmUp_; }

  private:
    TZORVEK() = default;

    // The warm-up of the generator that draws a text key's bytes.
    static constexpr int kTextWarmUp = 768;
    static void CheckCount(int count, const char* what);
    static void CheckWarmUp(int warmUp);

    void Schedule(const uint8_t* key, int count, bool reuse);
    void ExpandText(std::string_view text, uint8_t* output, int count);
    // The 64 bytes that ExpandText schedules before it draws the key from them.
    static std::array<uint8_t, 64> AccumulateText(std::string_view text);
    void RunPendingWarmUp();
    template <int Lanes>
    static void ScheduleLanes(TZORVEK* const* generators, const uint8_t* const* keys, int count,
                              bool reuse);
    template <int Lanes, bool Emit>
    static void StreamLanes(TZORVEK* const* generators, uint8_t* const* buffers, int64_t count);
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
