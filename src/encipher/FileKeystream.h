#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "crypto/Zorvek.h"

namespace quenzel::encipher {

// A file's data keystream: the bytes drawn already, side by side with other
// files' (a small file's whole stream, faster than drawing it alone), then its
// generator's. Zeroed when it goes.
class FileKeystream {
  public:
    explicit FileKeystream(crypto::TZORVEK generator) : generator_(std::move(generator)) {}
    // drawn: the stream's first bytes, which generator is past.
    FileKeystream(crypto::TZORVEK generator, std::vector<uint8_t> drawn)
        : generator_(std::move(generator)), drawn_(std::move(drawn)) {}
    // Moved from, it is empty of drawn bytes: what is left is its generator's.
    FileKeystream(FileKeystream&& other) noexcept
        : generator_(other.generator_),
          drawn_(std::move(other.drawn_)),
          used_(std::exchange(other.used_, 0)) {}
    FileKeystream& operator=(FileKeystream&&) = delete;  // would drop drawn bytes unzeroed
    ~FileKeystream();

    // The next count bytes of the stream, written into or XORed over buffer.
    void FillBytes(uint8_t* buffer, int64_t count);
    void XorBytes(uint8_t* buffer, int64_t count);

  private:
    // Takes up to count of the drawn bytes, XORed over buffer or not; how many.
    int64_t TakeDrawn(uint8_t* buffer, int64_t count, bool xorOver);

    crypto::TZORVEK generator_;
    std::vector<uint8_t> drawn_;
    size_t used_ = 0;  // of drawn_
};

}  // namespace quenzel::encipher
