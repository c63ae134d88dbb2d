/*
 * Compresses a source into one bzip2 stream by compressing its blocks in parallel. The splitter
 * finds the block boundaries, and each range becomes a separate one-block stream in a pool worker.
 * The calling thread then strips header and trailer from each and appends the bare block bits to
 * the result, folding in its CRC. Blocks must be joined in input order, because both the bits and
 * the combined CRC depend on it.
 */
#include "safe/BZip2BlockwiseCompression.h"

#include <algorithm>
#include <memory>

#include "safe/BZip2Bits.h"
#include "safe/BZip2Heap.h"
#include "safe/BZip2Stream.h"
#include "safe/OrderedPool.h"

namespace quenzel::safe {

namespace {

constexpr std::size_t kBlocksPerThread = 2;
// bzip2 counts in unsigned int.
constexpr std::size_t kMaxFeed = 1u << 30;

// Offsets [begin, end) in the uncompressed source.
struct Chunk {
    uint64_t begin, end;
};

// A one-block stream and where its block's bits end.
struct CompressedBlock {
    // The complete stream as libbz2 wrote it, with its own header, trailer and padding.
    SecureBytes alone;
    uint64_t end = 0;
    uint32_t crc = 0;
};

// Compresses one chunk per call. The heap and slot are members so that they carry over to the next
// chunk, which means an instance must not be used by two threads at once.
class BlockCompressor {
  public:
    BlockCompressor(const BlockSource& source, int blockSize)
        : source_(source), blockSize_(blockSize) {}

    CompressedBlock operator()(const Chunk& chunk) {
        bz_stream bz{};
        heap_.Use(bz);
        Check(BZ2_bzCompressInit(&bz, blockSize_, 0, 0), BZ_OK);
        CompressedBlock block;
        try {
            // A starting size of a quarter of the nominal block size, 225,000 bytes for 9; Room
            // enlarges it when needed.
            block.alone.resize(static_cast<std::size_t>(blockSize_) * 25000);
            source_.Read(chunk.begin, chunk.end, slot_, [&](const uint8_t* data, std::size_t size) {
                while (size > 0) {
                    const std::size_t feed = std::min(size, kMaxFeed);
                    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
                    bz.avail_in = static_cast<unsigned>(feed);
                    // libbz2 may stop with input left when the output is full, so each round first
                    // makes room.
                    while (bz.avail_in > 0) {
                        Room(bz, block.alone);
                        Check(BZ2_bzCompress(&bz, BZ_RUN), BZ_RUN_OK);
                    }
                    data += feed;
                    size -= feed;
                }
            });
            // BZ_FINISH_OK means that output is still pending, so the call is repeated with fresh
            // room until the stream ends.
            for (int result = BZ_FINISH_OK; result != BZ_STREAM_END;) {
                Room(bz, block.alone);
                result = BZ2_bzCompress(&bz, BZ_FINISH);
                if (result != BZ_STREAM_END) {
                    Check(result, BZ_FINISH_OK);
                }
            }
        } catch (...) {
            // The source's Read may throw too; libbz2's state is released on this path as well.
            BZ2_bzCompressEnd(&bz);
            throw;
        }
        // Cuts the buffer to the bytes produced, since Locate counts back from its end.
        block.alone.resize(Out(bz));
        BZ2_bzCompressEnd(&bz);
        Locate(block);
        return block;
    }

  private:
    static void Check(int result, int expected) {
        if (result < 0) {
            throw EBZCompressionError(result);
        }
        // A non-negative code other than the expected one means the call sequence went wrong, not
        // that the data or memory failed.
        if (result != expected) {
            throw EBZip2Error::Internal(result);
        }
    }

    static std::size_t Out(const bz_stream& bz) {
        return static_cast<std::size_t>(uint64_t{bz.total_out_hi32} << 32 | bz.total_out_lo32);
    }

    // Output room for the next call, the buffer doubled when full.
    static void Room(bz_stream& bz, SecureBytes& out) {
        // Pointers are set anew each time because resize may move the buffer.
        const std::size_t used = Out(bz);
        if (used == out.size()) {
            out.resize(out.size() * 2);
        }
        bz.next_out = reinterpret_cast<char*>(out.data() + used);
        bz.avail_out = static_cast<unsigned>(std::min(out.size() - used, kMaxFeed));
    }

    // The block runs from bit 32 to kEndMagic, which sits before the CRC and
    // 0 to 7 bits of padding.
    static void Locate(CompressedBlock& block) {
        const std::span<const uint8_t> bytes(block.alone);
        const uint64_t bits = uint64_t{8} * bytes.size();
        // The smallest acceptable stream is 32 header bits plus two magics with their CRCs, 32 + 2
        // × 80 = 192 bits or 24 bytes.
        if (bits < kHeaderBits + 2 * (kMagicBits + 32) ||
            ReadBits(bytes, kHeaderBits, kMagicBits) != kBlockMagic) {
            throw EBZip2Error::Internal(BZ_SEQUENCE_ERROR);
        }
        block.crc = static_cast<uint32_t>(ReadBits(bytes, kHeaderBits + kMagicBits, 32));
        // Tries each padding length. A one-block stream's combined CRC equals the block's own, as
        // combining starts from 0, so requiring both the magic and that CRC makes a chance match
        // unlikely.
        for (uint64_t pad = 0; pad < 8; ++pad) {
            const uint64_t end = bits - pad - kMagicBits - 32;
            if (ReadBits(bytes, end, kMagicBits) == kEndMagic &&
                ReadBits(bytes, end + kMagicBits, 32) == block.crc) {
                block.end = end;
                return;
            }
        }
        throw EBZip2Error::Internal(BZ_SEQUENCE_ERROR);
    }

    const BlockSource& source_;
    const int blockSize_;
    ReusingBZip2Heap heap_;
    SlotBuffer slot_;
};

}  // namespace

SecureBytes CompressBlockwise(const BlockSource& source, int blockSize, int threads) {
    if (blockSize < 1 || blockSize > 9) {
        throw EBZCompressionError(BZ_PARAM_ERROR);
    }
    // The factory makes a new compressor on each call, and copies of the returned callable share
    // it. source is held by reference and read from the pool's tasks, so it must outlive the pool.
    OrderedPool<Chunk, CompressedBlock> pool(threads, [&source, blockSize] {
        auto compressor = std::make_shared<BlockCompressor>(source, blockSize);
        return [compressor](const Chunk& chunk) { return (*compressor)(chunk); };
    });
    BitWriter writer;
    PutStreamHeader(writer, blockSize);
    uint32_t combined = 0;
    // Takes finished blocks until no more than keep are waiting. Only the bits after the 32-bit
    // header and before the end magic are copied, so the result has one header and one trailer.
    auto join = [&](std::size_t keep) {
        while (pool.Waiting() > keep) {
            const CompressedBlock block = pool.Take();
            writer.Append(block.alone, kHeaderBits, block.end);
            combined = CombineCrc(combined, block.crc);
        }
    };
    // Limits how many blocks are held at once: 4 threads give a window of 8, and a thread count
    // below 1 counts as 1 here.
    const std::size_t window = kBlocksPerThread * static_cast<std::size_t>(std::max(threads, 1));
    uint64_t begin = 0;
    // Each reported offset closes the chunk that started at begin and opens the next.
    BZip2BlockSplitter splitter(blockSize, [&](uint64_t at) {
        pool.Give({begin, at});
        begin = at;
        join(window);
    });
    source.Split(splitter);
    // The last chunk has no following boundary to close it. Empty input gives no chunk at all, and
    // the stream is then just header and trailer with a combined CRC of 0.
    if (splitter.Size() > begin) {
        pool.Give({begin, splitter.Size()});
    }
    join(0);
    return FinishStream(writer, combined);
}

}  // namespace quenzel::safe
