#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "passgen/PasswordStrength.h"
#include "safe/RecordStore.h"

namespace quenzel::safe {

// What the health report says of one record.
enum class HealthProblem { EmptyPassword, WeakPassword, SharedPassword, Old };

struct HealthFinding {
    HealthProblem problem;
    std::size_t slot;            // the record's place in the store
    passgen::Strength strength;  // WeakPassword: its strength
    std::size_t group = 0;       // SharedPassword: 1, 2, ... one number per password
    std::size_t groupSize = 0;   // SharedPassword: records sharing it
    double created = 0;          // Old: the record's Created
};

// The findings by problem (empty, weak, shared, old), each in slot order; shared
// ones grouped, the groups numbered in the order of their first record.
struct HealthReport {
    std::vector<HealthFinding> findings;
    std::size_t emptyCount = 0, weakCount = 0, sharedGroups = 0, sharedRecords = 0, oldCount = 0;
    bool Clean() const { return findings.empty(); }
};

// The records in use whose password is empty, Poor or Weak, that share one
// password with another record, or that were created more than olderThanDays
// before now (days since 30 Dec 1899, as Created). Passwords are compared where
// the store holds them and judged from a self-zeroing copy: no plain copy of one
// is left behind.
HealthReport CheckHealth(const RecordStore& records, double now, int olderThanDays);

// "Empty password", "Weak password (52 bits)", "Shared password, group 1
// of 2 records", "Old, created 03.15.2023 12:00": what the report's line and the
// window's row say before the title.
std::string DescribeProblem(const HealthFinding& finding);
// "No empty, weak, shared or old passwords." or what was found, counted.
std::string DescribeReport(const HealthReport& report, int olderThanDays);

}  // namespace quenzel::safe
