/*
 * Checks that bzip2 data compressed or decompressed block by block on several threads gives the
 * same bytes as the plain single-threaded stream. Stream makes the reference output, Blockwise the
 * output under test, and Cases builds inputs around the place where BlockStarts finds the first
 * block to end. The decompression tests pass reference streams to Open, which returns null for
 * what it leaves to the plain stream, and read the others to their end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "safe/BZip2BlockSplitter.h"
#include "safe/BZip2BlockwiseCompression.h"
#include "safe/BZip2BlockwiseDecompression.h"
#include "safe/BZip2Stream.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

using safe::TBZBlockwiseDecompression;

// Serves one byte array to both passes of the compressor: Split shows the splitter everything in
// one call, and Read hands out a range [begin, end) of it.
class MemorySource : public safe::BlockSource {
  public:
    explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
    void Split(safe::BZip2BlockSplitter& splitter) const override {
        splitter.Bytes(bytes_.data(), bytes_.size());
    }
    void Read(uint64_t begin, uint64_t end, safe::SlotBuffer&,
              const std::function<void(const uint8_t*, size_t)>& take) const override {
        // Odd pieces, as slots give them.
        for (uint64_t at = begin; at < end; at += 84745) {
            // The last piece is cut to the range: for 0 to 200000 the pieces are 84745, 84745 and
            // 30510 bytes.
            take(bytes_.data() + at, static_cast<size_t>(std::min<uint64_t>(84745, end - at)));
        }
    }

  private:
    // Only a reference, so the array must outlive the source. Blockwise meets this, as its source
    // is a temporary that ends with the statement.
    const Bytes& bytes_;
};

// What the save wrote before: libbz2's stream fed with BZ_RUN, then finished.
Bytes Stream(const Bytes& data, int blockSize) {
    safe::TMemoryStream out;
    safe::TBZCompressionStream stream(blockSize, out);
    stream.Write(data.data(), data.size());
    stream.Finish();
    return Bytes(out.Bytes().begin(), out.Bytes().end());
}

Bytes Blockwise(const Bytes& data, int blockSize, int threads) {
    const auto out = safe::CompressBlockwise(MemorySource(data), blockSize, threads);
    return Bytes(out.begin(), out.end());
}

// Offsets in the uncompressed data at which a further block begins. The tests below take an empty
// list to mean that there is no second block, and the first entry as the end of block one.
std::vector<uint64_t> BlockStarts(const Bytes& data, int blockSize) {
    std::vector<uint64_t> starts;
    safe::BZip2BlockSplitter splitter(blockSize, [&](uint64_t at) { starts.push_back(at); });
    splitter.Bytes(data.data(), data.size());
    return starts;
}

Bytes Cat(std::initializer_list<Bytes> pieces) {
    Bytes all;
    for (const auto& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

Bytes Head(const Bytes& bytes, size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count));
}

// Runs of 1 to 9 bytes and now and then of 250 to 259, of bytes that change each run.
Bytes Runs(size_t size) {
    std::mt19937 rng(3);
    Bytes data;
    // The byte moves on by 1 to 7 each time, so neighbouring runs never merge into a longer one.
    // The last run is not trimmed, so the result can exceed size by up to 258 bytes.
    for (uint8_t byte = 0; data.size() < size; byte = static_cast<uint8_t>(byte + 1 + rng() % 7)) {
        const size_t length = rng() % 50 == 0 ? 250 + rng() % 10 : 1 + rng() % 9;
        data.insert(data.end(), length, byte);
    }
    return data;
}

Bytes Read(TBZBlockwiseDecompression& stream, size_t piece) {
    Bytes out;
    std::vector<uint8_t> buffer(piece);
    // A read of 0 bytes ends the loop, so piece must not be 0, or the result would be empty
    // whatever the stream holds.
    while (size_t n = stream.Read(buffer.data(), buffer.size())) {
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
    }
    return out;
}

struct Case {
    std::string name;
    Bytes data;
};

// Inputs whose blocks end in every way a run can meet the end of a block.
std::vector<Case> Cases(int blockSize) {
    // Bzip2 blocks hold about 100000 bytes per unit of block size, so 250000 per unit is sure to
    // pass the first cut, and at(0) below finds an entry.
    const Bytes random = RandomBytes(static_cast<size_t>(blockSize) * 250000, 5);
    const uint64_t cut = BlockStarts(random, blockSize).at(0);
    const Bytes tail = RandomBytes(50000, 6);
    std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {42}},
        {"random", random},
        {"mostly zero", Cat({RandomBytes(700000, 7), Bytes(3000000, 0), RandomBytes(9, 8)})},
        {"short and long runs", Runs(static_cast<size_t>(blockSize) * 800000)},
        {"ends where a block would begin", Head(random, cut)},
        {"ends with the byte that begins a block", Head(random, cut + 1)},
        {"zeros only", Bytes(12000000, 0)},  // 3 blocks at size 1, 1 at 9
    };
    // A run that begins up to five bytes before the cut, of the lengths where
    // the coding changes (fewer at the large block size, where each costs more).
    const bool small = blockSize == 1;
    for (size_t before : small ? std::vector<size_t>{0, 1, 3, 4, 5} : std::vector<size_t>{0, 4}) {
        for (size_t length :
             small ? std::vector<size_t>{4, 5, 255, 256, 1000} : std::vector<size_t>{5, 256}) {
            // The run repeats the byte that would have begun the second block. With 4 before the
            // cut and length 5, it covers cut - 4 to cut, so its fifth byte is the first one past
            // the old border. Bzip2 codes a run of 4 to 255 equal bytes as four bytes and a count,
            // hence the lengths 4, 5, 255 and 256.
            cases.push_back({"run of " + std::to_string(length) + " from " +
                                 std::to_string(before) + " before the cut",
                             Cat({Head(random, cut - before), Bytes(length, random[cut]), tail})});
        }
    }
    return cases;
}

TEST(BZip2Blockwise, CompressesToTheSingleThreadedStreamBitForBit) {
    for (int blockSize : {1, 9}) {
        for (const auto& [name, data] : Cases(blockSize)) {
            SCOPED_TRACE(name + " at block size " + std::to_string(blockSize));
            const Bytes expected = Stream(data, blockSize);
            EXPECT_EQ(Blockwise(data, blockSize, 2), expected);
            if (blockSize == 1) {
                EXPECT_EQ(Blockwise(data, blockSize, 3), expected);
            }
        }
    }
}

TEST(BZip2Blockwise, DecodesEveryBlockStreamToItsBytes) {
    for (const auto& [name, data] : Cases(1)) {
        SCOPED_TRACE(name);
        const Bytes compressed = Stream(data, 1);
        auto stream = TBZBlockwiseDecompression::Open(compressed, 2);
        // Empty and very short inputs have no second block, so there is nothing to share between
        // threads and Open must decline.
        if (BlockStarts(data, 1).empty()) {
            EXPECT_EQ(stream, nullptr) << "one block is for the plain stream";
            continue;
        }
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(Read(*stream, name == "random" ? 1000 : 84745), data);
    }
}

TEST(BZip2Blockwise, LeavesWhatIsNotOneWholeStreamToThePlainStream) {
    const Bytes data = RandomBytes(300000, 11);
    const Bytes good = Stream(data, 1);
    // Shows that the good stream is accepted with two threads, so each refusal below comes from
    // the one thing changed in its entry.
    ASSERT_NE(TBZBlockwiseDecompression::Open(good, 2), nullptr);
    const std::pair<const char*, Bytes> refused[] = {
        {"one thread", good},
        {"a byte after the stream", Cat({good, {0}})},
        {"a second stream", Cat({good, Stream({1, 2, 3}, 1)})},
        {"cut short", Head(good, good.size() - 1)},
        {"no signature", Cat({{'X'}, Bytes(good.begin() + 1, good.end())})},
        {"one block", Stream(Head(data, 1000), 1)},
    };
    for (const auto& [name, bytes] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TBZBlockwiseDecompression::Open(bytes, std::string(name) == "one thread" ? 1 : 2),
                  nullptr);
    }

    // A damaged block, or a damaged combined CRC, is no stream to give bytes of.
    Bytes flipped = good;
    flipped[flipped.size() / 2] ^= 0x08;
    Bytes badCrc = good;
    // The stream ends with the 32-bit combined CRC and at most 7 bits of padding, so the
    // second-to-last byte always lies wholly inside the CRC.
    badCrc[badCrc.size() - 2] ^= 0x01;
    for (const Bytes& damaged : {flipped, badCrc}) {
        auto stream = TBZBlockwiseDecompression::Open(damaged, 2);
        // Open still succeeds on damaged data; the damage is reported by an exception while
        // reading.
        ASSERT_NE(stream, nullptr);
        EXPECT_THROW(Read(*stream, 65536), safe::EBZip2Error);
    }
}

}  // namespace
}  // namespace quenzel::testing
