#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "encipher/FileGenerator.h"
#include "encipher/GeneratorsAhead.h"
#include "key/Key.h"

namespace quenzel::encipher {
namespace {

std::optional<key::Key> heldKey;

using First = std::array<uint8_t, 64>;

First FirstBytes(crypto::TZORVEK generator) {
    First bytes{};
    generator.FillBytes(bytes.data(), bytes.size());
    return bytes;
}

// Across the end of what was drawn ahead for the shorter files: written, then XORed.
First FirstBytes(FileKeystream keystream) {
    First bytes;
    bytes.fill(0xFF);  // XORed over, not written
    keystream.FillBytes(bytes.data(), 7);
    keystream.XorBytes(bytes.data() + 7, bytes.size() - 7);
    for (size_t k = 7; k < bytes.size(); ++k) {
        bytes[k] ^= 0xFF;
    }
    return bytes;
}

// How long each file probably is: none (not to be transformed), a few bytes,
// more than the test reads, beyond what is drawn with a generator.
std::optional<int64_t> LikelyLength(size_t i) {
    if (i % 5 == 4) {
        return std::nullopt;
    }
    const int64_t lengths[] = {0, 10, 64, 5000, 20000, -3};
    return lengths[i % std::size(lengths)];
}

// The length its worker gives: now and then not the one foreseen (it changed).
int64_t TakenLength(size_t i) {
    return LikelyLength(i).value_or(40) + (i % 3 == 0 ? 7 : 0);
}

// kinds: how many names the files have, in every folder in turn, some told
// apart only by case; 0: every name differs.
std::vector<std::string> Names(size_t count, size_t kinds = 0) {
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        if (kinds == 0) {
            names.push_back("tree/d" + std::to_string(i % 7) + "/f" + std::to_string(i));
        } else {
            const size_t kind = i % kinds;
            names.push_back("tree/d" + std::to_string(i / kinds) + (kind % 2 ? "/F" : "/f") +
                            std::to_string(kind / 2));
        }
    }
    return names;
}

class GeneratorsAheadTest : public ::testing::Test {
  protected:
    void SetUp() override { key::SetKeyFrom(heldKey, "ahead"); }
    void TearDown() override { heldKey.reset(); }
};

// Made ahead, side by side, by a thread of their own or by the workers: each
// file gets the keystream it gets alone, whichever files are taken, in
// whatever order, however long, and the ones never taken are let go; files of
// one name in several folders as well.
TEST_F(GeneratorsAheadTest, EachFileGetsItsOwnKeystream) {
    struct Case {
        const char* name;
        bool makeAhead;
        int takers;
        size_t step;   // every step-th file is taken
        size_t kinds;  // of names; 0: every name differs
    };
    for (const Case c :
         {Case{"one taker", false, 1, 1, 0}, Case{"made ahead", true, 1, 1, 0},
          Case{"made ahead, gaps", true, 1, 3, 0}, Case{"four takers", false, 4, 1, 0},
          Case{"four takers, made ahead", true, 4, 2, 0},
          Case{"names repeated in folders", false, 1, 1, 4},
          Case{"names repeated, gaps", false, 1, 3, 5},
          Case{"names repeated, four takers, made ahead", true, 4, 1, 4}}) {
        SCOPED_TRACE(c.name);
        const auto files = Names(40, c.kinds);
        GeneratorsAhead generators(*heldKey, files, LikelyLength, c.makeAhead);
        std::vector<First> got(files.size());
        std::atomic<size_t> next{0};
        std::vector<std::thread> takers;
        for (int t = 0; t < c.takers; ++t) {
            takers.emplace_back([&] {
                for (size_t i = next.fetch_add(c.step); i < files.size();
                     i = next.fetch_add(c.step)) {
                    got[i] = FirstBytes(generators.Take(i, TakenLength(i)));
                }
            });
        }
        for (auto& taker : takers) {
            taker.join();
        }
        for (size_t i = 0; i < files.size(); i += c.step) {
            EXPECT_EQ(got[i], FirstBytes(MakeFileGenerator(files[i], *heldKey))) << files[i];
        }
    }
}

// With no worker taking any, its own thread looks ahead and makes them; let go
// in the middle of that, it stops.
TEST_F(GeneratorsAheadTest, ItsOwnThreadMakesThemAheadAndStopsWhenLetGo) {
    const auto files = Names(40);
    for (const bool waitForIt : {true, false}) {
        SCOPED_TRACE(waitForIt ? "after a look" : "at once");
        std::latch looked(1);
        std::atomic<bool> byAnotherThread{false};
        const auto test = std::this_thread::get_id();
        {
            GeneratorsAhead generators(
                *heldKey, files,
                [&](size_t) -> std::optional<int64_t> {
                    if (std::this_thread::get_id() != test && !byAnotherThread.exchange(true)) {
                        looked.count_down();
                    }
                    return 100;
                },
                true);
            if (waitForIt) {
                looked.wait();
                EXPECT_EQ(FirstBytes(generators.Take(0, 100)),
                          FirstBytes(MakeFileGenerator(files[0], *heldKey)));
            }
        }
        if (waitForIt) {
            EXPECT_TRUE(byAnotherThread.load());
        }
    }
}

}  // namespace
}  // namespace quenzel::encipher
