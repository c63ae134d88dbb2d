#pragma once

#include <cstdint>

#include "crypto/Mordax.h"

namespace quenzel::crypto {

// The 16-byte hash built on Mordax. It keys the cipher from the message itself;
// each hash keeps its own schedule.
class THashMordax {
  public:
    static constexpr int DigestSize = 16;

    explicit THashMordax(int rounds);  // 0..16
    THashMordax(const THashMordax&) = delete;
    THashMordax& operator=(const THashMordax&) = delete;
    ~THashMordax();

    void Update(const uint8_t* data, int64_t length, bool start, bool finish);
    void Digest(uint8_t output[DigestSize]) const;

    // One-shot, as every caller uses it: start and finish in one Update.
    static void HashOnce(const uint8_t* data, int64_t length, int rounds,
                         uint8_t output[DigestSize]);

  private:
    uint8_t State[DigestSize] = {};
    int Rounds;
    MordaxSchedule Schedule{};
};

}  // namespace quenzel::crypto
