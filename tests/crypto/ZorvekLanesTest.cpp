#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/Zorvek.h"

namespace quenzel::crypto {
namespace {

std::vector<uint8_t> Bytes(std::mt19937& random, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

std::vector<uint8_t> Fill(TZORVEK& g, int count) {
    std::vector<uint8_t> out(static_cast<size_t>(count));
    g.FillBytes(out.data(), count);
    return out;
}

// Texts of every shape the text key treats apart: one byte, shorter than, as long
// as and longer than its 64-byte accumulator, bytes above 127.
std::vector<std::string> Texts(std::mt19937& random, size_t n) {
    const size_t lengths[] = {1, 7, 63, 64, 65, 200, 22};
    std::vector<std::string> texts;
    for (size_t i = 0; i < n; ++i) {
        const auto bytes = Bytes(random, lengths[i % std::size(lengths)]);
        texts.emplace_back(bytes.begin(), bytes.end());
    }
    return texts;
}

std::vector<TZORVEK*> Pointers(std::vector<TZORVEK>& generators) {
    std::vector<TZORVEK*> each;
    for (auto& g : generators) {
        each.push_back(&g);
    }
    return each;
}

// Every count of generators from one to past two full runs of lanes: side by side
// gives each the stream it gets on its own, through the whole path of a file's key.
TEST(ZorvekLanes, SideBySideMatchesOneByOne) {
    std::mt19937 random(7);
    for (size_t n = 1; n <= 13; ++n) {
        SCOPED_TRACE("generators: " + std::to_string(n));
        const auto texts = Texts(random, n);
        const std::vector<std::string_view> views(texts.begin(), texts.end());
        auto together = TZORVEK::CreateFromTexts(views, 64, 768);
        ASSERT_EQ(together.size(), n);
        std::vector<TZORVEK> alone;
        for (const auto& text : texts) {
            alone.push_back(TZORVEK::CreateFromText(text, 64, 768));
        }

        std::vector<std::vector<uint8_t>> ivs(n, std::vector<uint8_t>(64));
        std::vector<uint8_t*> ivBytes;
        for (auto& iv : ivs) {
            ivBytes.push_back(iv.data());
        }
        TZORVEK::FillBytesEach(Pointers(together), ivBytes, 64);

        const auto key = Bytes(random, 64);
        const auto base = TZORVEK::CreateFromKey(key.data(), 64, true, 2048);
        std::vector<TZORVEK> files(n, base);
        std::vector<const uint8_t*> ivKeys(ivBytes.begin(), ivBytes.end());
        TZORVEK::RekeyEach(Pointers(files), ivKeys, 64);
        TZORVEK::RunWarmUpEach(Pointers(files));

        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(ivs[i], Fill(alone[i], 64)) << "text " << i;
            auto file = base;
            file.Rekey(ivs[i].data(), 64);
            EXPECT_EQ(Fill(files[i], 300), Fill(file, 300)) << "file " << i;
            EXPECT_EQ(files[i].KeptKeyLength(), 0);
        }
    }
}

// Key and vector lengths other than the file's 64, some not a power of two, some
// the longest: the key's position wraps with the step in every lane.
TEST(ZorvekLanes, EveryKeyLengthMatchesInLanes) {
    std::mt19937 random(5);
    for (const int length : {1, 45, 100, 255, 256}) {
        SCOPED_TRACE("length: " + std::to_string(length));
        const auto texts = Texts(random, 6);
        const std::vector<std::string_view> views(texts.begin(), texts.end());
        auto together = TZORVEK::CreateFromTexts(views, length, 10);
        std::vector<TZORVEK> files;
        std::vector<TZORVEK> alone;
        std::vector<std::vector<uint8_t>> ivs;
        for (size_t i = 0; i < texts.size(); ++i) {
            auto single = TZORVEK::CreateFromText(texts[i], length, 10);
            EXPECT_EQ(Fill(together[i], 40), Fill(single, 40)) << "text " << i;
            const auto key = Bytes(random, static_cast<size_t>(length));
            files.push_back(TZORVEK::CreateFromKey(key.data(), length, true, 3));
            alone.push_back(files.back());
            ivs.push_back(Bytes(random, static_cast<size_t>(length)));
        }
        std::vector<const uint8_t*> ivKeys;
        for (const auto& iv : ivs) {
            ivKeys.push_back(iv.data());
        }
        TZORVEK::RekeyEach(Pointers(files), ivKeys, length);
        for (size_t i = 0; i < files.size(); ++i) {
            alone[i].Rekey(ivs[i].data(), length);
            EXPECT_EQ(Fill(files[i], 40), Fill(alone[i], 40)) << "file " << i;
        }
    }
}

// Each with a count of its own, among them none, equal ones, and more than a
// full run of lanes: each gets what it gets alone, and carries on from there.
TEST(ZorvekLanes, CountsOfTheirOwnMatchOneByOne) {
    std::mt19937 random(3);
    const std::vector<int64_t> counts = {4096, 0, 1, 4096, 700, 5000, 13, -5, 700, 9};
    std::vector<TZORVEK> together;
    for (size_t i = 0; i < counts.size(); ++i) {
        const auto key = Bytes(random, 64);
        together.push_back(TZORVEK::CreateFromKey(key.data(), 64, false, i % 3 ? 2048 : 5));
    }
    auto alone = together;
    std::vector<std::vector<uint8_t>> drawn;
    std::vector<uint8_t*> buffers;
    for (const int64_t count : counts) {
        drawn.emplace_back(static_cast<size_t>(std::max<int64_t>(count, 0)) + 1, 0xEE);
        buffers.push_back(drawn.back().data());
    }
    TZORVEK::FillBytesEach(Pointers(together), buffers, counts);
    for (size_t i = 0; i < counts.size(); ++i) {
        auto expected = Fill(alone[i], static_cast<int>(std::max<int64_t>(counts[i], 0)));
        expected.push_back(0xEE);  // nothing past its count
        EXPECT_EQ(drawn[i], expected) << "generator " << i;
        EXPECT_EQ(Fill(together[i], 50), Fill(alone[i], 50)) << "after, generator " << i;
    }
}

// Lanes run together only where they agree: warm-ups of different lengths, kept
// keys of different lengths, a generator whose warm-up has run.
TEST(ZorvekLanes, UnequalGeneratorsStillMatch) {
    std::mt19937 random(11);
    const int warmUps[] = {0, 1, 2, 500, 2048, 500};
    std::vector<TZORVEK> together;
    std::vector<TZORVEK> alone;
    for (size_t i = 0; i < std::size(warmUps); ++i) {
        const auto key = Bytes(random, 5 + 20 * i);
        together.push_back(
            TZORVEK::CreateFromKey(key.data(), static_cast<int>(key.size()), true, warmUps[i]));
        alone.push_back(together.back());
    }
    Fill(together[5], 1);
    Fill(alone[5], 1);
    const auto iv = Bytes(random, 16);
    std::vector<const uint8_t*> ivs(together.size(), iv.data());
    TZORVEK::RekeyEach(Pointers(together), ivs, 16);
    TZORVEK::RunWarmUpEach(Pointers(together));
    for (size_t i = 0; i < together.size(); ++i) {
        alone[i].Rekey(iv.data(), 16);
        EXPECT_EQ(together[i].WarmUp(), 0);
        EXPECT_EQ(Fill(together[i], 100), Fill(alone[i], 100)) << "generator " << i;
    }
}

TEST(ZorvekLanes, CallsOutsideTheContractAreRejected) {
    const std::vector<std::string_view> empty = {"name", ""};
    EXPECT_THROW(TZORVEK::CreateFromTexts(empty, 64, 768), std::invalid_argument);
    const std::vector<std::string_view> one = {"name"};
    EXPECT_THROW(TZORVEK::CreateFromTexts(one, 0, 768), std::invalid_argument);
    auto g = TZORVEK::CreateFromTexts(one, 64, 768);
    std::vector<TZORVEK*> each = {&g[0]};
    const uint8_t iv[4] = {1, 2, 3, 4};
    std::vector<const uint8_t*> ivs = {iv};
    EXPECT_THROW(TZORVEK::RekeyEach(each, ivs, 4), std::logic_error);  // kept no key
    EXPECT_THROW(TZORVEK::RekeyEach(each, {}, 4), std::invalid_argument);
    uint8_t byte = 0;
    std::vector<uint8_t*> buffers = {&byte};
    const std::vector<int64_t> twoCounts = {1, 1};
    EXPECT_THROW(TZORVEK::FillBytesEach(each, buffers, twoCounts), std::invalid_argument);
}

}  // namespace
}  // namespace quenzel::crypto
