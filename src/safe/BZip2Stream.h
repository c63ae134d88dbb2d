#pragma once

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "safe/BZip2Errors.h"
#include "safe/SecureBytes.h"

namespace quenzel::safe {

// A one-way or two-way stream of bytes.
class TStream {
  public:
    virtual ~TStream() = default;
    // Up to count bytes; 0 at the end.
    virtual std::size_t Read(uint8_t* buffer, std::size_t count) = 0;
    // All count bytes, or an exception.
    virtual void Write(const uint8_t* buffer, std::size_t count) = 0;
};

// Bytes in memory: writes append, reads go on from the last read. Zeroed when freed.
class TMemoryStream : public TStream {
  public:
    TMemoryStream() = default;
    explicit TMemoryStream(SecureBytes bytes) : bytes_(std::move(bytes)) {}

    std::size_t Read(uint8_t* buffer, std::size_t count) override;
    void Write(const uint8_t* buffer, std::size_t count) override;

    SecureBytes& Bytes() { return bytes_; }

  private:
    SecureBytes bytes_;
    std::size_t position_ = 0;
};

// Compresses what is written to it into one bzip2 stream in destination, which
// receives it in pieces of 65,536 bytes (the last one shorter). Finish() ends the
// stream; destroying it unfinished only releases it, as it happens when an
// exception is under way. Reading raises "Invalid stream operation".
class TBZCompressionStream : public TStream {
  public:
    static constexpr std::size_t kPieceSize = 65536;

    // blockSize in units of 100,000 bytes (1..9); anything else raises "error -2".
    TBZCompressionStream(int blockSize, TStream& destination);
    ~TBZCompressionStream() override;
    TBZCompressionStream(const TBZCompressionStream&) = delete;
    TBZCompressionStream& operator=(const TBZCompressionStream&) = delete;

    std::size_t Read(uint8_t* buffer, std::size_t count) override;
    void Write(const uint8_t* buffer, std::size_t count) override;
    void Finish();

  private:
    void HandOn();

    bz_stream stream_{};
    TStream& destination_;
    uint8_t piece_[kPieceSize];
    bool finished_ = false;
};

// Reads the decompressed bytes of the bzip2 stream in source; 0 once that stream
// has ended. A source that runs out before the stream's end raises "error -7"
// (BZ_UNEXPECTED_EOF): a cut stream is damage, not a shorter content. Writing
// raises "Invalid stream operation".
class TBZDecompressionStream : public TStream {
  public:
    static constexpr std::size_t kInputSize = 65536;

    explicit TBZDecompressionStream(TStream& source);
    ~TBZDecompressionStream() override;
    TBZDecompressionStream(const TBZDecompressionStream&) = delete;
    TBZDecompressionStream& operator=(const TBZDecompressionStream&) = delete;

    std::size_t Read(uint8_t* buffer, std::size_t count) override;
    void Write(const uint8_t* buffer, std::size_t count) override;
    // Once the stream has ended: whether the source holds bytes after it.
    bool InputLeft();

  private:
    bz_stream stream_{};
    TStream& source_;
    uint8_t input_[kInputSize];
    bool ended_ = false;
};

}  // namespace quenzel::safe
