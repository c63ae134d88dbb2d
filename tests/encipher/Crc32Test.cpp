#include "encipher/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace quenzel::encipher {
namespace {

TEST(Crc32, IsJamCrcAndCarriesAcrossChunks) {
    const std::string digits = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(digits.data());
    EXPECT_EQ(UpdateCrc32(kCrcPreset, bytes, 9), 0x340BC6D9u);
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(kCrcPreset, bytes, 4), bytes + 4, 5), 0x340BC6D9u);
}

// The trailers of files already on disk hold zlib's CRC: the fast path must
// agree with it at every length and alignment its folding treats differently,
// and when a file arrives in chunks of any size.
TEST(Crc32, AgreesWithZlibAtEveryLengthAlignmentAndSplit) {
    std::vector<uint8_t> data((1 << 20) + 4096);
    std::mt19937 random(7);
    for (auto& byte : data) {
        byte = static_cast<uint8_t>(random());
    }
    auto zlibCrc = [&](size_t offset, size_t count) {
        return ~static_cast<uint32_t>(crc32(0, data.data() + offset, static_cast<uInt>(count)));
    };
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t count = 0; count <= 600; ++count) {
            ASSERT_EQ(UpdateCrc32(kCrcPreset, data.data() + offset, count), zlibCrc(offset, count))
                << "offset " << offset << ", " << count << " bytes";
        }
    }
    const size_t whole = data.size() - 3;
    for (const size_t split : {1ul, 15ul, 16ul, 63ul, 64ul, 255ul, 4096ul, 65537ul, whole - 1}) {
        const uint32_t first = UpdateCrc32(kCrcPreset, data.data() + 3, split);
        EXPECT_EQ(UpdateCrc32(first, data.data() + 3 + split, whole - split), zlibCrc(3, whole))
            << "split at " << split;
    }
}

}  // namespace
}  // namespace quenzel::encipher
