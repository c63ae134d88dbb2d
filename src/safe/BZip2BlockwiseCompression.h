#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "safe/BZip2BlockSplitter.h"
#include "safe/SecureBytes.h"
#include "safe/SlotBuffer.h"

namespace quenzel::safe {

// Bytes to compress, which can be read again from any offset.
class BlockSource {
  public:
    virtual ~BlockSource() = default;
    // Every byte, in order.
    virtual void Split(BZip2BlockSplitter& splitter) const = 0;
    // The bytes [begin, end), in order, to take. Runs on several threads at once,
    // each with scratch of its own.
    virtual void Read(uint64_t begin, uint64_t end, SlotBuffer& scratch,
                      const std::function<void(const uint8_t*, std::size_t)>& take) const = 0;
};

// The bzip2 stream TBZCompressionStream makes of source at blockSize, bit for bit,
// its blocks compressed side by side on threads. Each block is cut where libbz2
// would cut it and compressed by libbz2 as a stream of its own; its bits are then
// joined as one stream would hold them. Raises EBZCompressionError as the stream does.
SecureBytes CompressBlockwise(const BlockSource& source, int blockSize, int threads);

}  // namespace quenzel::safe
