#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "encipher/GeneratorCache.h"

namespace quenzel::encipher {
namespace {

crypto::TZORVEK Generator(uint8_t seed) {
    const std::array<uint8_t, 16> key{seed, 1, 2, 3};
    return crypto::TZORVEK::CreateFromKey(key.data(), key.size(), false, 0);
}

uint64_t First(std::optional<crypto::TZORVEK> generator) {
    return generator ? generator->NextQword() : 0;
}

// Full, it keeps no more; a name's last taker frees its slot for another, and
// no name ever gets another's generator.
TEST(GeneratorCacheTest, KeepsWhatFitsAndFreesAtTheLastTaker) {
    const uint64_t a = First(Generator('a')), b = First(Generator('b')), c = First(Generator('c'));
    GeneratorCache cache(2);
    cache.Keep("a", Generator('a'));
    cache.Keep("b", Generator('b'));
    cache.Keep("c", Generator('c'));
    cache.Keep("a", Generator('x'));  // kept already
    EXPECT_FALSE(cache.Contains("c"));
    EXPECT_EQ(First(cache.Take("a", false)), a);
    EXPECT_EQ(First(cache.Take("a", true)), a);
    EXPECT_FALSE(cache.Take("a", false));
    cache.Keep("c", Generator('c'));
    EXPECT_EQ(First(cache.Take("c", false)), c);
    EXPECT_EQ(First(cache.Take("b", true)), b);
    cache.Keep("a", Generator('a'));
    EXPECT_EQ(First(cache.Take("a", false)), a);
    EXPECT_EQ(First(cache.Take("c", false)), c);
}

}  // namespace
}  // namespace quenzel::encipher
