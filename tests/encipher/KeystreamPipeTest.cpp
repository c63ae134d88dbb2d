#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "encipher/FileGenerator.h"
#include "encipher/KeystreamPipe.h"
#include "key/Key.h"

namespace quenzel::encipher {
namespace {

std::optional<key::Key> heldKey;

// The keystream a file gets chunk by chunk through the ring is the one its
// generator makes in one go, whatever the ring's size, however the length
// falls on the chunks and however much of it was drawn before; a pipe let go
// in the middle stops its thread.
TEST(KeystreamPipeTest, ChunksThroughTheRingAreTheGeneratorsStream) {
    key::SetKeyFrom(heldKey, "pipe");
    constexpr size_t kChunk = 64;
    struct Case {
        int64_t length;
        int ring;
        int64_t taken;      // bytes taken before the pipe is let go
        int64_t drawn = 0;  // of the stream, before the pipe
    };
    for (const Case c :
         {Case{1, 8, 1}, Case{kChunk, 2, kChunk}, Case{17 * kChunk + 5, 2, -1},
          Case{17 * kChunk + 5, 3, -1}, Case{8 * kChunk, 8, -1}, Case{40 * kChunk - 1, 8, -1},
          Case{40 * kChunk, 8, 3 * kChunk}, Case{17 * kChunk + 5, 2, -1, 10},
          Case{40 * kChunk, 8, -1, 3 * kChunk + 7}}) {
        SCOPED_TRACE(testing::Message()
                     << c.length << " bytes, ring " << c.ring << ", drawn " << c.drawn);
        const auto generator = MakeFileGenerator("dir/file", *heldKey);
        std::vector<uint8_t> expected(static_cast<size_t>(c.length));
        auto reference = generator;
        reference.FillBytes(expected.data(), c.length);
        const int64_t taken = c.taken < 0 ? c.length : c.taken;
        std::vector<uint8_t> got;
        {
            auto rest = generator;
            std::vector<uint8_t> drawn(static_cast<size_t>(c.drawn));
            rest.FillBytes(drawn.data(), c.drawn);
            KeystreamPipe pipe(FileKeystream(rest, std::move(drawn)), c.length, kChunk, c.ring);
            while (static_cast<int64_t>(got.size()) < taken) {
                const auto n =
                    std::min<int64_t>(kChunk, c.length - static_cast<int64_t>(got.size()));
                const uint8_t* chunk = pipe.Next();
                got.insert(got.end(), chunk, chunk + n);
            }
        }
        expected.resize(static_cast<size_t>(taken));
        EXPECT_EQ(got, expected);
    }
    heldKey.reset();
}

}  // namespace
}  // namespace quenzel::encipher
