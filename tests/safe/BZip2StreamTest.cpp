/*
 * Checks the stream wrappers around libbz2: round trips, the size of the pieces written to the
 * target, the one direction each stream allows, and the library's error codes in exception
 * messages. Compress and Decompress run a whole array through a memory stream and are shared by
 * most tests. A compressed stream is complete only after Finish, so the helpers and tests call it
 * before they look at the output.
 */
#include "safe/BZip2Stream.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

using safe::EBZCompressionError;
using safe::EBZDecompressionError;
using safe::EBZip2Error;
using safe::TBZCompressionStream;
using safe::TBZDecompressionStream;
using safe::TMemoryStream;

// Keeps every write's size as well as the bytes.
class PieceRecorder : public TMemoryStream {
  public:
    // Notes the size and then lets the base class store the bytes, so Bytes() still returns the
    // whole output.
    void Write(const uint8_t* buffer, size_t count) override {
        pieces.push_back(count);
        TMemoryStream::Write(buffer, count);
    }
    std::vector<size_t> pieces;
};

// 3.7 million bytes in all. The random part hardly shrinks, so the compressed form is far longer
// than two pieces of 64 KiB, while the zeros add very little.
Bytes Sample() {
    Bytes data = RandomBytes(700000, 7);
    data.resize(data.size() + 3000000, 0);  // mostly zero, as slots are
    return data;
}

Bytes Compress(const Bytes& data, int blockSize = 9) {
    TMemoryStream out;
    TBZCompressionStream stream(blockSize, out);
    stream.Write(data.data(), data.size());
    stream.Finish();
    return Bytes(out.Bytes().begin(), out.Bytes().end());
}

Bytes Decompress(const Bytes& compressed, size_t piece = 65536) {
    TMemoryStream source(safe::SecureBytes(compressed.begin(), compressed.end()));
    TBZDecompressionStream stream(source);
    Bytes out;
    std::vector<uint8_t> buffer(piece);
    // The piece size sets how much each Read asks for, and 0 bytes returned means the end of the
    // stream.
    while (size_t n = stream.Read(buffer.data(), buffer.size())) {
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
    }
    return out;
}

TEST(BZip2Stream, RoundTripHandsOutputOnInPiecesOf64KiB) {
    const Bytes data = Sample();
    PieceRecorder out;
    {
        TBZCompressionStream stream(9, out);
        // Odd write sizes must not change the stream.
        for (size_t done = 0; done < data.size();) {
            // Gives 36 writes of 100003 bytes and a last one of 99892, none of them in step with
            // the 64 KiB output pieces.
            const size_t n = std::min<size_t>(100003, data.size() - done);
            stream.Write(data.data() + done, n);
            done += n;
        }
        stream.Finish();
    }
    ASSERT_GT(out.pieces.size(), 2u);
    // Stops before the last piece, which holds what Finish had left and may be shorter.
    for (size_t i = 0; i + 1 < out.pieces.size(); ++i) {
        EXPECT_EQ(out.pieces[i], 65536u) << i;
    }
    EXPECT_LE(out.pieces.back(), 65536u);
    const Bytes compressed(out.Bytes().begin(), out.Bytes().end());
    EXPECT_EQ(compressed, Compress(data));
    EXPECT_EQ(Decompress(compressed, 1000), data);
    EXPECT_EQ(Decompress(Compress({})), Bytes{});
}

TEST(BZip2Stream, StreamsWorkOneWayOnly) {
    TMemoryStream out;
    TBZCompressionStream compression(9, out);
    uint8_t byte = 0;
    try {
        compression.Read(&byte, 1);
        FAIL() << "reading a compression stream";
    } catch (const EBZip2Error& e) {
        EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
    const Bytes compressed = Compress({1, 2, 3});
    TMemoryStream source(safe::SecureBytes(compressed.begin(), compressed.end()));
    TBZDecompressionStream decompression(source);
    try {
        decompression.Write(&byte, 1);
        FAIL() << "writing a decompression stream";
    } catch (const EBZip2Error& e) {
        EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
}

TEST(BZip2Stream, BlockSizeOutsideOneToNineIsTheLibrarysParameterError) {
    // The values just outside the range on both sides, and a negative one. The constructor itself
    // must throw, as nothing is written.
    for (int blockSize : {0, 10, -1}) {
        TMemoryStream out;
        try {
            TBZCompressionStream stream(blockSize, out);
            FAIL() << blockSize;
        } catch (const EBZCompressionError& e) {
            EXPECT_STREQ(e.what(), "error -2");
        }
    }
    // The lowest valid size also round-trips. Decompress is not told the size, since a bzip2
    // stream carries it in its header.
    EXPECT_EQ(Decompress(Compress(Sample(), 1)), Sample());
}

TEST(BZip2Stream, DamagedStreamsRaiseTheLibrarysCode) {
    const Bytes good = Compress(Sample());
    Bytes flipped = good;
    // The middle of the compressed data falls in the random part, which makes up nearly all of it,
    // so the flipped bit damages a block and not the signature or the trailer.
    flipped[flipped.size() / 2] ^= 0x40;
    const Bytes cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2));
    const std::pair<Bytes, const char*> cases[] = {
        {Bytes{'h', 'e', 'l', 'l', 'o'}, "error -5"},  // no bzip2 signature
        {flipped, "error -4"},                         // a block's CRC fails
        {cut, "error -7"},                             // the source ends first
        {Bytes{}, "error -7"},
    };
    // Decompress reads until the stream ends, so an error is raised wherever the damage is met, at
    // the first bytes or only after much good output.
    for (const auto& [bytes, message] : cases) {
        try {
            Decompress(bytes);
            ADD_FAILURE() << message;
        } catch (const EBZDecompressionError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

}  // namespace
}  // namespace quenzel::testing
