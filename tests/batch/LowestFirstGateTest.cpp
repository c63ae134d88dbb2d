#include <gtest/gtest.h>

#include <thread>

#include "batch/LowestFirstGate.h"

namespace quenzel::batch {
namespace {

// A step: enter (true) or leave (false) an item, and whether entering may go now.
struct Step {
    bool enter;
    size_t index;
    bool goes = true;
};

TEST(LowestFirstGateTest, SlotsBoundLaterItemsButNeverTheLowest) {
    struct Case {
        const char* name;
        int slots;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one slot",
         1,
         {{true, 5},
          {true, 7, false},
          {true, 3},  // below every holder: through, over the bound
          {true, 4, false},
          {false, 3},
          {true, 4},  // still below 5
          {true, 6, false},
          {false, 4},
          {false, 5},
          {true, 6}}},
        {"two slots",
         2,
         {{true, 1},
          {true, 2},
          {true, 3, false},
          {true, 0},
          {false, 1},
          {true, 3, false},
          {false, 0},
          {true, 3}}},
        {"no slot asked is one", 0, {{true, 2}, {true, 4, false}, {true, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LowestFirstGate gate(c.slots);
        for (const auto& step : c.steps) {
            if (step.enter) {
                EXPECT_EQ(gate.TryEnter(step.index), step.goes) << "item " << step.index;
            } else {
                gate.Leave(step.index);
            }
        }
    }
}

TEST(LowestFirstGateTest, AWaitingItemGoesOnceASlotIsLeft) {
    LowestFirstGate gate(1);
    gate.Enter(2);
    std::thread later([&] {
        gate.Enter(3);
        gate.Leave(3);
    });
    gate.Enter(1);  // the lowest does not wait for the later one
    gate.Leave(1);
    gate.Leave(2);
    later.join();
    EXPECT_TRUE(gate.TryEnter(9));
}

}  // namespace
}  // namespace quenzel::batch
