#pragma once

#include <cstdint>
#include <vector>

#include "crypto/Zorvek.h"

namespace quenzel::encipher {

// A file's data keystream: the bytes drawn already, side by side with other
// files' (a small file's whole stream, at about twice the speed of drawing it
// alone), then its generator's. Zeroed when it goes.
class FileKeystream {
  public:
    explicit FileKeystream(crypto::TZORVEK generator) : generator_(std::move(generator)) {}
    // drawn: the stream's first bytes, which generator is past.
    FileKeystream(crypto::TZORVEK generator, std::vector<uint8_t> drawn)
        : generator_(std::move(generator)), drawn_(std::move(drawn)) {}
    FileKeystream(FileKeystream&&) = default;
    FileKeystream& operator=(FileKeystream&&) = default;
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
