#include "encipher/Crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace quenzel::encipher {
namespace {

TEST(Crc32, IsJamCrcAndCarriesAcrossChunks) {
    const std::string digits = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(digits.data());
    EXPECT_EQ(UpdateCrc32(kCrcPreset, bytes, 9), 0x340BC6D9u);
    EXPECT_EQ(UpdateCrc32(UpdateCrc32(kCrcPreset, bytes, 4), bytes + 4, 5), 0x340BC6D9u);
}

}  // namespace
}  // namespace quenzel::encipher
