#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "safe/BZip2Stream.h"
#include "safe/OrderedPool.h"
#include "safe/SecureBytes.h"

namespace quenzel::safe {

// What a block decodes to, in little memory: most of a safe is long runs of one
// byte, which are kept as their byte and length; the rest is kept as it is.
struct DecodedBlock {
    struct Span {
        uint32_t length;
        int fill;  // the byte repeated; kLiteral: the next length bytes of literals
    };
    static constexpr int kLiteral = -1;
    SecureBytes literals;
    std::vector<Span> spans;
    uint32_t crc = 0;
};

// The decompressed bytes of a bzip2 stream whose blocks are decoded side by side,
// each by libbz2 as a stream of its own, a few blocks ahead of the reader. Gives
// the same bytes as TBZDecompressionStream, or raises EBZip2Error where a block
// does not decode or a CRC does not match: that stream is then for
// TBZDecompressionStream to read, which tells what is wrong with it.
class TBZBlockwiseDecompression : public TStream {
  public:
    // Null unless stream is one bzip2 stream of at least two blocks that ends
    // where stream ends. stream must outlive the reader.
    static std::unique_ptr<TBZBlockwiseDecompression> Open(std::span<const uint8_t> stream,
                                                           int threads);
    ~TBZBlockwiseDecompression() override;

    std::size_t Read(uint8_t* buffer, std::size_t count) override;
    void Write(const uint8_t* buffer, std::size_t count) override;

  private:
    struct Piece {
        uint64_t from, to;  // bits of the stream
    };

    TBZBlockwiseDecompression(std::span<const uint8_t> stream, std::vector<Piece> pieces,
                              uint32_t storedCrc, int threads);
    void GiveNext();
    bool NextBlock();

    std::span<const uint8_t> stream_;
    std::vector<Piece> pieces_;
    uint32_t storedCrc_, combinedCrc_ = 0;
    std::size_t given_ = 0, window_;
    OrderedPool<Piece, DecodedBlock> pool_;
    DecodedBlock block_;
    std::size_t span_ = 0, spanDone_ = 0, literal_ = 0;
};

}  // namespace quenzel::safe
