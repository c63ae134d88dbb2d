/*
 * Pins down the behaviour of the TZORVEK keystream generator when used one at a time. A generator
 * is created from key bytes or from a text, may be re-keyed once if it kept its key, and runs its
 * warm-up when output is first requested. After that, all output calls draw from one continuing
 * stream. Most tests therefore compare streams of separately created generators, changing a single
 * input or the way the bytes are requested.
 */
#include "crypto/Zorvek.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace quenzel::crypto {
namespace {

// Counts upwards from start and wraps after 255: Key(64, 200) holds 200 to 255, then 0 to 7.
std::vector<uint8_t> Key(int count, uint8_t start = 1) {
    std::vector<uint8_t> key(count);
    std::iota(key.begin(), key.end(), start);
    return key;
}

// Takes the generator by reference, so a second call continues where the first stopped.
std::vector<uint8_t> Fill(TZORVEK& g, int count) {
    std::vector<uint8_t> out(count);
    g.FillBytes(out.data(), count);
    return out;
}

// Builds a new generator on each call, so two results always start at the beginning of their
// streams and can be compared directly. The key is not kept, which rules out a re-key.
std::vector<uint8_t> KeyStream(const std::vector<uint8_t>& key, int warmUp = 0, int count = 64) {
    auto g = TZORVEK::CreateFromKey(key.data(), static_cast<int>(key.size()), false, warmUp);
    return Fill(g, count);
}

std::vector<uint8_t> TextStream(const std::string& text) {
    auto g = TZORVEK::CreateFromText(text, 64, 768);
    return Fill(g, 64);
}

TEST(Zorvek, SameArgumentsGiveSameStreamAndXorTwiceRestores) {
    const auto key = Key(64);
    auto a = TZORVEK::CreateFromKey(key.data(), 64, true, 2048);
    auto b = TZORVEK::CreateFromKey(key.data(), 64, true, 2048);
    const auto iv = Key(64, 200);
    a.Rekey(iv.data(), 64);
    b.Rekey(iv.data(), 64);

    std::vector<uint8_t> data(5000);
    std::iota(data.begin(), data.end(), 0);
    const auto original = data;
    a.XorBytes(data.data(), static_cast<int64_t>(data.size()));
    EXPECT_NE(data, original);
    // b has the same key and vector as a and has drawn nothing yet, so it applies the same 5000
    // bytes and cancels them. a could not do this itself, as its stream has moved on.
    b.XorBytes(data.data(), static_cast<int64_t>(data.size()));
    EXPECT_EQ(data, original);

    EXPECT_EQ(TextStream("secret"), TextStream("secret"));
    EXPECT_NE(TextStream("secret"), TextStream("Secret"));
}

TEST(Zorvek, WarmUpRunsAtFirstRequestOnly) {
    const auto key = Key(16);
    // Warm-up 0 behaves as 1.
    EXPECT_EQ(KeyStream(key, 0), KeyStream(key, 1));
    // With warm-up W the first byte is the output of step W.
    const auto plain = KeyStream(key, 1, 300);
    const auto warmed = KeyStream(key, 200, 10);
    // Warm-up 1 puts step 1 at index 0, so step 200 is at index 199. The ten bytes from there must
    // be the first ten after a warm-up of 200.
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 199, plain.begin() + 209), warmed);
}

TEST(Zorvek, OutputRequestsContinueOneStream) {
    const auto key = Key(64);
    auto whole = TZORVEK::CreateFromKey(key.data(), 64, false, 100);
    const auto sixteen = Fill(whole, 16);

    auto split = TZORVEK::CreateFromKey(key.data(), 64, false, 100);
    auto first = Fill(split, 10);
    const auto rest = Fill(split, 6);
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(first, sixteen);

    auto words = TZORVEK::CreateFromKey(key.data(), 64, false, 100);
    // The three calls take bytes 0, 1 to 4 and 5 to 12 of the stream, with the earliest byte
    // lowest in each word.
    EXPECT_EQ(words.NextByte(), sixteen[0]);
    EXPECT_EQ(words.NextDword(), uint32_t{sixteen[1]} | uint32_t{sixteen[2]} << 8 |
                                     uint32_t{sixteen[3]} << 16 | uint32_t{sixteen[4]} << 24);
    uint64_t expected = 0;
    // Goes from the last byte to the first so that byte 5 ends up in the lowest position.
    for (int i = 12; i >= 5; --i) {
        expected = expected << 8 | sixteen[i];
    }
    EXPECT_EQ(words.NextQword(), expected);

    std::vector<uint8_t> untouched(4, 0xAA);
    // A count of zero or less must neither touch the buffer nor use up stream bytes: the next byte
    // is still number 13.
    words.FillBytes(untouched.data(), 0);
    words.XorBytes(untouched.data(), -5);
    EXPECT_EQ(untouched, std::vector<uint8_t>(4, 0xAA));
    EXPECT_EQ(words.NextByte(), sixteen[13]);
}

TEST(Zorvek, RekeyErasesKeptKeyAndKeepsPendingWarmUp) {
    const auto key = Key(64);
    const auto iv = Key(16, 77);
    auto g = TZORVEK::CreateFromKey(key.data(), 64, true, 500);
    EXPECT_EQ(g.KeptKeyLength(), 64);
    g.Rekey(iv.data(), 16);
    EXPECT_EQ(g.KeptKeyLength(), 0);
    EXPECT_EQ(g.KeptKey(), (std::array<uint8_t, 256>{}));
    EXPECT_EQ(g.WarmUp(), 500);
    // The first re-key used up the kept key, so a second has nothing to work from.
    EXPECT_THROW(g.Rekey(iv.data(), 16), std::logic_error);

    // The pending warm-up runs in full after the re-key.
    auto one = TZORVEK::CreateFromKey(key.data(), 64, true, 1);
    one.Rekey(iv.data(), 16);
    // The first byte of g is the output of step 500. With a warm-up of 1, that step is at index
    // 499 of the other stream.
    EXPECT_EQ(Fill(g, 1)[0], Fill(one, 500)[499]);

    // A re-key changes the stream, and depends on the vector.
    auto other = TZORVEK::CreateFromKey(key.data(), 64, true, 500);
    const auto iv2 = Key(16, 78);
    other.Rekey(iv2.data(), 16);
    // The reference has the same key and warm-up but was never re-keyed.
    EXPECT_NE(Fill(other, 32), KeyStream(key, 500, 32));

    // After output has begun, a re-key does not repeat the warm-up.
    auto started = TZORVEK::CreateFromKey(key.data(), 64, true, 500);
    // Drawing a single byte is enough to run the pending warm-up.
    Fill(started, 1);
    started.Rekey(iv.data(), 16);
    EXPECT_EQ(started.WarmUp(), 0);
}

TEST(Zorvek, KeyPositionIsCountMinusOneMask) {
    // A 5-byte key reads only positions 0 and 4.
    auto key = Key(5);
    const auto base = KeyStream(key);
    // Positions are masked with 5 - 1 = 4, binary 100, and a number ANDed with 4 is either 0 or 4,
    // so these three are never reached.
    for (int i : {1, 2, 3}) {
        auto changed = key;
        changed[i] ^= 0x5A;
        EXPECT_EQ(KeyStream(changed), base) << "position " << i;
    }
    for (int i : {0, 4}) {
        auto changed = key;
        changed[i] ^= 0x5A;
        EXPECT_NE(KeyStream(changed), base) << "position " << i;
    }
    // A 16-byte key uses every position; bytes beyond count are never read.
    auto sixteen = Key(20);
    const auto stream16 = KeyStream(std::vector<uint8_t>(sixteen.begin(), sixteen.begin() + 16));
    // Here the mask is 15, binary 1111, which lets each position from 0 to 15 through.
    for (int i = 0; i < 16; ++i) {
        auto changed = std::vector<uint8_t>(sixteen.begin(), sixteen.begin() + 16);
        changed[i] ^= 1;
        EXPECT_NE(KeyStream(changed), stream16) << "position " << i;
    }
}

// Which characters of a text reach the key: changing any other leaves the stream alone.
TEST(Zorvek, TextPositionsThatTakePart) {
    struct Case {
        int length;
        std::vector<int> used;
    };
    // Length minus one is the mask here too. For 10 it is 9, binary 1001, which leaves 0, 1, 8 and
    // 9; for 70 it is 69, binary 1000101, which leaves the eight combinations of 1, 4 and 64.
    const std::vector<Case> cases = {
        {1, {0}},
        {10, {0, 1, 8, 9}},
        {64, {}},  // every position
        {70, {0, 1, 4, 5, 64, 65, 68, 69}},
    };
    for (const auto& c : cases) {
        std::string text;
        for (int i = 0; i < c.length; ++i) {
            text += static_cast<char>('A' + i % 26);
        }
        const auto base = TextStream(text);
        for (int i = 0; i < c.length; ++i) {
            auto changed = text;
            // Flips the case of the letter, so the character always differs and stays below 128.
            changed[i] = static_cast<char>(changed[i] ^ 0x20);
            const bool used =
                c.used.empty() || std::find(c.used.begin(), c.used.end(), i) != c.used.end();
            // Tests both directions: a used position must change the stream and an unused one must
            // not.
            EXPECT_EQ(TextStream(changed) != base, used)
                << "length " << c.length << ", position " << i;
        }
    }
}

TEST(Zorvek, ReadsTheWholeByteRangeOfText) {
    // Bytes above 127 take the rotated path and index the upper half of the substitution.
    std::string high(64, '\xFF');
    std::string low(64, '\x7F');
    // 0x7F is 0xFF without its top bit, so equal streams would mean that this bit is lost.
    EXPECT_NE(TextStream(high), TextStream(low));
    EXPECT_NE(TextStream(std::string("\xFF", 1)), TextStream(std::string("\xFE", 1)));
}

TEST(Zorvek, CallsOutsideTheContractAreRejected) {
    // Longer than the longest accepted key, so the call with 257 still points at enough bytes and
    // its length alone is the reason for the rejection.
    const auto key = Key(300);
    EXPECT_THROW(TZORVEK::CreateFromKey(key.data(), 0, false, 1), std::invalid_argument);
    EXPECT_THROW(TZORVEK::CreateFromKey(key.data(), 257, false, 1), std::invalid_argument);
    EXPECT_THROW(TZORVEK::CreateFromKey(key.data(), 16, false, -1), std::invalid_argument);
    EXPECT_THROW(TZORVEK::CreateFromText("", 64, 1), std::invalid_argument);
    EXPECT_THROW(TZORVEK::CreateFromText("x", 0, 1), std::invalid_argument);
    EXPECT_THROW(TZORVEK::CreateFromText("x", 257, 1), std::invalid_argument);
    EXPECT_THROW(TZORVEK::CreateFromText("x", 64, -3), std::invalid_argument);
    auto notKept = TZORVEK::CreateFromKey(key.data(), 256, false, 1);
    // The vector and its length are valid here; the call fails because the generator was told not
    // to keep its key.
    EXPECT_THROW(notKept.Rekey(key.data(), 16), std::logic_error);
    auto kept = TZORVEK::CreateFromKey(key.data(), 256, true, 1);
    EXPECT_THROW(kept.Rekey(key.data(), 0), std::invalid_argument);
    // Also shows that the rejected call before it left the kept key in place, and that 256 is
    // still an accepted length.
    EXPECT_NO_THROW(kept.Rekey(key.data(), 256));
}

}  // namespace
}  // namespace quenzel::crypto
