/*
 * Cuts a bzip2 stream into its blocks at the bit positions of their magics, decodes them in a
 * thread pool and gives the bytes back in stream order. Open checks the stream's shape and lists
 * the pieces; the constructor hands the first window of them to the pool. Read copies out of the
 * current DecodedBlock and, when that is used up, calls NextBlock, which takes one result, hands
 * out one more piece and folds in the block's CRC. The combined CRC is compared after the last
 * block, so the content is checked in full once Read has returned less than asked.
 */
#include "safe/BZip2BlockwiseDecompression.h"

#include <algorithm>
#include <cstring>

#include "core/SecureZero.h"
#include "core/Translate.h"
#include "safe/BZip2Bits.h"
#include "safe/BZip2Heap.h"

namespace quenzel::safe {

namespace {

// Runs shorter than this are kept as literals.
constexpr std::size_t kMinRun = 32;
constexpr std::size_t kScratchSize = 1 << 18;
// With 4 threads at most 8 blocks are handed out and not yet taken, which bounds the memory
// decoded blocks hold.
constexpr std::size_t kBlocksPerThread = 2;

constexpr const char* kUnreadable =
    core::TrLater("A block of the stream does not decode on its own");

// Copied because data may start at any address, where a read through a uint64_t pointer would be
// undefined.
uint64_t Load64(const uint8_t* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

// Appends data to block, long runs as runs.
void Condense(const uint8_t* data, std::size_t size, DecodedBlock& block) {
    // Joins neighbouring literals into one span, also across two calls of Condense.
    auto addLiteral = [&block](const uint8_t* from, std::size_t length) {
        if (length == 0) {
            return;
        }
        block.literals.insert(block.literals.end(), from, from + length);
        if (!block.spans.empty() && block.spans.back().fill == DecodedBlock::kLiteral) {
            block.spans.back().length += static_cast<uint32_t>(length);
        } else {
            block.spans.push_back({static_cast<uint32_t>(length), DecodedBlock::kLiteral});
        }
    };
    // Bytes from literalFrom to i are scanned but not stored yet. Ten mixed bytes and then 40
    // zeros give a literal span of 10, a run of 40 and literalFrom = 50.
    std::size_t literalFrom = 0, i = 0;
    while (i < size) {
        const uint8_t byte = data[i];
        // Repeats the byte eight times: 0xAB becomes 0xABABABABABABABAB, the same in either byte
        // order.
        const uint64_t pattern = uint64_t{byte} * 0x0101010101010101u;
        std::size_t j = i + 1;
        // XOR leaves zero where the bytes match, so the OR is zero when all 32 do. The steps of
        // 32, 8 and 1 stay inside data.
        while (j + 32 <= size &&
               ((Load64(data + j) ^ pattern) | (Load64(data + j + 8) ^ pattern) |
                (Load64(data + j + 16) ^ pattern) | (Load64(data + j + 24) ^ pattern)) == 0) {
            j += 32;
        }
        while (j + 8 <= size && Load64(data + j) == pattern) {
            j += 8;
        }
        while (j < size && data[j] == byte) {
            ++j;
        }
        // A shorter run leaves literalFrom alone and so joins the pending literals.
        if (j - i >= kMinRun) {
            addLiteral(data + literalFrom, i - literalFrom);
            auto& spans = block.spans;
            // Continues a run that the end of the scratch buffer cut in two. kLiteral is -1 and
            // never equals a byte.
            if (!spans.empty() && spans.back().fill == byte) {
                spans.back().length += static_cast<uint32_t>(j - i);
            } else {
                spans.push_back({static_cast<uint32_t>(j - i), byte});
            }
            literalFrom = j;
        }
        i = j;
    }
    addLiteral(data + literalFrom, size - literalFrom);
}

// Decodes one block as a stream of its own, with the block's CRC as the stream's.
class BlockDecoder {
  public:
    explicit BlockDecoder(std::span<const uint8_t> stream)
        : stream_(stream), scratch_(kScratchSize) {}

    // Heap and scratch are reused from call to call, so one decoder must not run on two threads at
    // once.
    DecodedBlock operator()(uint64_t from, uint64_t to) {
        DecodedBlock block;
        block.crc = static_cast<uint32_t>(ReadBits(stream_, from + kMagicBits, 32));
        BitWriter writer;
        // The level is carried over because libbz2 sizes its block buffers by it.
        PutStreamHeader(writer, stream_[3] - '0');
        writer.Append(stream_, from, to);
        // A combined CRC starts at 0, so after one block it equals that block's CRC.
        const SecureBytes alone = FinishStream(writer, block.crc);

        bz_stream bz{};
        heap_.Use(bz);
        if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) {
            throw EBZip2Error(core::Tr(kUnreadable));
        }
        bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(alone.data()));
        bz.avail_in = static_cast<unsigned>(alone.size());
        int result = BZ_OK;
        while (result == BZ_OK) {
            bz.next_out = reinterpret_cast<char*>(scratch_.data());
            bz.avail_out = static_cast<unsigned>(scratch_.size());
            result = BZ2_bzDecompress(&bz);
            const std::size_t produced = scratch_.size() - bz.avail_out;
            // The input ran out before the stream's end. Without this break the loop would spin;
            // result stays BZ_OK and is refused below.
            if (result == BZ_OK && produced == 0 && bz.avail_in == 0) {
                break;
            }
            Condense(scratch_.data(), produced, block);
        }
        BZ2_bzDecompressEnd(&bz);
        // Compressed data can hold the bits of a magic by chance. A piece cut there fails or
        // leaves input over.
        if (result != BZ_STREAM_END || bz.avail_in != 0) {
            throw EBZip2Error(core::Tr(kUnreadable));
        }
        return block;
    }

  private:
    std::span<const uint8_t> stream_;
    ReusingBZip2Heap heap_;
    SecureBytes scratch_;
};

}  // namespace

std::unique_ptr<TBZBlockwiseDecompression> TBZBlockwiseDecompression::Open(
    std::span<const uint8_t> stream, int threads) {
    if (threads < 2 || stream.size() < 4 || stream[0] != 'B' || stream[1] != 'Z' ||
        stream[2] != 'h' || stream[3] < '1' || stream[3] > '9') {
        return nullptr;
    }
    const std::vector<MagicAt> magics = FindMagics(stream);
    std::vector<Piece> pieces;
    std::size_t i = 0;
    // A block ends where the next magic starts: block magics at bits 32 and 5000 and the end magic
    // at 9001 give the pieces 32 to 5000 and 5000 to 9001.
    for (; i < magics.size() && !magics[i].end; ++i) {
        if (!pieces.empty()) {
            pieces.back().to = magics[i].bit;
        }
        pieces.push_back({magics[i].bit, 0});
    }
    // i == magics.size() means that no end magic was found, so this must come before magics[i] is
    // read.
    if (pieces.size() < 2 || pieces.front().from != kHeaderBits || i == magics.size()) {
        return nullptr;
    }
    const uint64_t end = magics[i].bit;
    pieces.back().to = end;
    // End magic, CRC and padding must fill the stream exactly: for end = 9001, (9001 + 48 + 32 +
    // 7) / 8 = 1136 bytes.
    if ((end + kMagicBits + 32 + 7) / 8 != stream.size()) {
        return nullptr;
    }
    const auto storedCrc = static_cast<uint32_t>(ReadBits(stream, end + kMagicBits, 32));
    return std::unique_ptr<TBZBlockwiseDecompression>(
        new TBZBlockwiseDecompression(stream, std::move(pieces), storedCrc, threads));
}

TBZBlockwiseDecompression::TBZBlockwiseDecompression(std::span<const uint8_t> stream,
                                                     std::vector<Piece> pieces, uint32_t storedCrc,
                                                     int threads)
    : stream_(stream),
      pieces_(std::move(pieces)),
      storedCrc_(storedCrc),
      window_(kBlocksPerThread * static_cast<std::size_t>(threads)),
      pool_(threads, [stream] {
          // The shared pointer lets copies of the returned function use the same decoder.
          auto decoder = std::make_shared<BlockDecoder>(stream);
          return [decoder](const Piece& piece) { return (*decoder)(piece.from, piece.to); };
      }) {
    while (given_ < pieces_.size() && given_ < window_) {
        GiveNext();
    }
}

TBZBlockwiseDecompression::~TBZBlockwiseDecompression() = default;

void TBZBlockwiseDecompression::GiveNext() {
    pool_.Give(pieces_[given_++]);
}

void TBZBlockwiseDecompression::Write(const uint8_t*, std::size_t) {
    throw EBZip2Error(core::Tr("Invalid stream operation"));
}

// The pool runs empty only after the last piece, because a block taken is replaced at once while
// pieces remain.
bool TBZBlockwiseDecompression::NextBlock() {
    if (pool_.Waiting() == 0) {
        if (combinedCrc_ != storedCrc_) {
            throw EBZip2Error(core::Tr("The stream's combined CRC does not match its blocks"));
        }
        return false;
    }
    block_ = pool_.Take();
    if (given_ < pieces_.size()) {
        GiveNext();
    }
    // Combining depends on the order, so blocks are folded in as the stream holds them.
    combinedCrc_ = CombineCrc(combinedCrc_, block_.crc);
    span_ = spanDone_ = literal_ = 0;
    return true;
}

std::size_t TBZBlockwiseDecompression::Read(uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (span_ == block_.spans.size() && !NextBlock()) {
            break;
        }
        // A block without spans gives no bytes; go on to the next.
        if (span_ == block_.spans.size()) {
            continue;
        }
        const DecodedBlock::Span& span = block_.spans[span_];
        const std::size_t n = std::min<std::size_t>(count - done, span.length - spanDone_);
        if (span.fill == DecodedBlock::kLiteral) {
            std::memcpy(buffer + done, block_.literals.data() + literal_, n);
            // The literals of all spans lie back to back, so literal_ runs on from span to span.
            literal_ += n;
        } else {
            std::memset(buffer + done, span.fill, n);
        }
        done += n;
        spanDone_ += n;
        if (spanDone_ == span.length) {
            ++span_;
            spanDone_ = 0;
        }
    }
    return done;
}

}  // namespace quenzel::safe
