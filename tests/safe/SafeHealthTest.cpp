/*
 * Builds small stores of records and checks which of them the health report flags for a shared or
 * an old password. Store creates the records at kNow, so age plays no part until a test rewrites a
 * date. SharedSlots reduces a report to (group, slot) pairs, which compare in one step.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "safe/RecordStore.h"
#include "safe/SafeHealth.h"
#include "safe/SlotBuffer.h"

namespace quenzel::safe {
namespace {

constexpr double kNow = 46000;

RecordStore Store(const std::vector<std::string>& passwords) {
    RecordStore store;
    for (const auto& password : passwords) {
        SlotBuffer record;
        record->InUse = 1;
        WriteField(*record, SafeField::Password, password);
        WriteCreated(*record, kNow);
        store.Append(*record);
    }
    return store;
}

std::vector<std::pair<std::size_t, std::size_t>> SharedSlots(const HealthReport& report) {
    std::vector<std::pair<std::size_t, std::size_t>> slots;  // (group, slot)
    for (const auto& finding : report.findings) {
        if (finding.problem == HealthProblem::SharedPassword) {
            slots.emplace_back(finding.group, finding.slot);
        }
    }
    return slots;
}

// Passwords are compared where the store holds them: a trailing zero byte,
// which the store does not keep, still counts.
TEST(SafeHealthTest, GroupsOnlyPasswordsEqualInEveryByte) {
    const std::string a = "Hq8!zR3#uW6$yN1%cJ5", b = "Bm4^sD9*eK2(gT7)fP3";
    const std::string aZero = a + std::string(1, '\0');
    // Groups are numbered by their first slot: b in slots 0 and 4 is group 1, a in 1 and 3 is
    // group 2, aZero in 2 and 5 is group 3. The password ending in x, in slot 6, has no twin and
    // stays out.
    const auto report = CheckHealth(Store({b, a, aZero, a, b, aZero, a + "x"}), kNow, 365);
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {{1, 0}, {1, 4}, {2, 1},
                                                                       {2, 3}, {3, 2}, {3, 5}};
    EXPECT_EQ(SharedSlots(report), expected);
    EXPECT_EQ(report.sharedGroups, 3u);
    EXPECT_EQ(report.sharedRecords, 6u);
    EXPECT_EQ(DescribeProblem(report.findings.front()), "Shared password, group 1 of 2 records");
}

TEST(SafeHealthTest, OldMeansCreatedBeforeTheDaysGiven) {
    RecordStore store = Store({"Hq8!zR3#uW6$yN1%cJ5"});
    // The limit is strict: an age of exactly 365 days still passes, 365.01 does not. Clean() also
    // requires that no other problem is reported.
    for (const auto& [created, old] :
         std::vector<std::pair<double, bool>>{{kNow - 365, false}, {kNow - 365.01, true}}) {
        SlotBuffer record;
        RestoreRecord(store[0], *record);
        WriteCreated(*record, created);
        store.Replace(0, *record);
        EXPECT_EQ(!CheckHealth(store, kNow, 365).Clean(), old) << created;
    }
}

}  // namespace
}  // namespace quenzel::safe
