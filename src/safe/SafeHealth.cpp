/*
 * Looks through the records in use for passwords that are empty, weak or shared and for records
 * that are old, then puts the result into words. One walk over the store fills a list for each
 * problem except sharing and notes which slots have a password; sharing is found afterwards by
 * sorting those slot numbers. A record can appear under several problems. Passwords are viewed
 * inside the store, so the store must not change while a check runs. The texts are made from the
 * findings and counts alone, without going back to the store.
 */
#include "safe/SafeHealth.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "core/Translate.h"
#include "safe/CreatedTime.h"
#include "safe/SecureBytes.h"

namespace quenzel::safe {

namespace {

// The password as the store holds it: a length byte, then the bytes up to the
// last non-zero one; those the length byte counts beyond them are zeros.
class HeldPassword {
  public:
    // Keeps a view, not a copy: it is good only as long as the store's bytes stay where they are.
    explicit HeldPassword(const HeldRecord& record) : held_(record.Held(SafeField::Password)) {}

    std::size_t Size() const { return held_.empty() ? 0 : held_[0]; }
    // Skips the length byte. With a length of 5 and only "ab" held, indexes 0 and 1 give the
    // letters and 2 to 4 give 0.
    uint8_t operator[](std::size_t index) const {
        return index + 1 < held_.size() ? held_[index + 1] : 0;
    }

  private:
    std::span<const uint8_t> held_;
};

// Byte order, read in place, so that sorting makes no copy of a password.
bool Before(const HeldPassword& a, const HeldPassword& b) {
    // Length decides first, so "zz" comes before "aaa". Any consistent order would do, as it
    // serves only to bring equal passwords together.
    if (a.Size() != b.Size()) {
        return a.Size() < b.Size();
    }
    for (std::size_t i = 0; i < a.Size(); ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i];
        }
    }
    return false;
}

// Equal means that neither comes first, so grouping can never disagree with the sort it relies on.
bool Same(const HeldPassword& a, const HeldPassword& b) {
    return !Before(a, b) && !Before(b, a);
}

passgen::Strength StrengthOf(const HeldPassword& password) {
    // The estimator wants one contiguous text, while the store may have dropped trailing zeros;
    // the copy puts them back.
    SecureBytes bytes(password.Size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = password[i];
    }
    return passgen::EstimateStrength(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool BySlot(const HealthFinding& a, const HealthFinding& b) {
    return a.slot < b.slot;
}

// The groups of records with one non-empty password, numbered by their first record.
std::vector<HealthFinding> SharedPasswords(const RecordStore& records,
                                           const std::vector<std::size_t>& withPassword) {
    // Only slot numbers are moved about; the passwords stay in the store and are viewed afresh for
    // each comparison.
    std::vector<std::size_t> sorted = withPassword;
    auto password = [&records](std::size_t slot) { return HeldPassword(records[slot]); };
    // Must be stable: the slots arrive in ascending order, and keeping that among equal passwords
    // makes each group's first entry its lowest slot, which the numbering below depends on.
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
        return Before(password(a), password(b));
    });
    std::vector<std::vector<std::size_t>> groups;
    // Each pass takes one run of equal passwords. If slots 0, 3, 4 and 7 hold "b", "a", "b" and
    // "a", the sorted order is 3, 7, 0, 4 and the runs are {3, 7} and {0, 4}.
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t end = i + 1;
        while (end < sorted.size() && Same(password(sorted[i]), password(sorted[end]))) {
            ++end;
        }
        // A run of one is a password nobody else has.
        if (end - i > 1) {
            groups.emplace_back(sorted.begin() + static_cast<std::ptrdiff_t>(i),
                                sorted.begin() + static_cast<std::ptrdiff_t>(end));
        }
        i = end;
    }
    // Puts the groups in order of first record instead of password: in the example {0, 4} becomes
    // group 1 and {3, 7} group 2.
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return a.front() < b.front(); });
    std::vector<HealthFinding> findings;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t slot : groups[g]) {
            findings.push_back({.problem = HealthProblem::SharedPassword,
                                .slot = slot,
                                .strength = {},
                                .group = g + 1,
                                .groupSize = groups[g].size()});
        }
    }
    return findings;
}

// form (chosen for count) with count in place of "%1".
std::string Counted(std::size_t count, const char* form) {
    return core::Fill(form, {std::to_string(count)});
}

}  // namespace

HealthReport CheckHealth(const RecordStore& records, double now, int olderThanDays) {
    HealthReport report;
    std::vector<HealthFinding> empty, weak, old;
    std::vector<std::size_t> withPassword;
    for (std::size_t slot = 0; slot < records.size(); ++slot) {
        const HeldRecord record = records[slot];
        // Free slots are passed over but still counted, so a finding's slot is the index into the
        // store.
        if (!InUse(record)) {
            continue;
        }
        const HeldPassword password(record);
        // Empty passwords stay out of the list for sharing, so two records without one do not form
        // a group.
        if (password.Size() == 0) {
            empty.push_back(
                {.problem = HealthProblem::EmptyPassword, .slot = slot, .strength = {}});
        } else {
            withPassword.push_back(slot);
            const passgen::Strength strength = StrengthOf(password);
            // Relies on the strength levels being declared from weakest to strongest.
            if (strength.level <= passgen::StrengthLevel::Weak) {
                weak.push_back(
                    {.problem = HealthProblem::WeakPassword, .slot = slot, .strength = strength});
            }
        }
        // The limit itself does not count as old: with now at 45000 and 365 days, 44635 is not
        // reported but 44634.9 is. Age is judged for records with an empty password too.
        const double created = ReadCreated(record);
        // Not a number is never older than anything.
        if (created < now - olderThanDays) {
            old.push_back(
                {.problem = HealthProblem::Old, .slot = slot, .strength = {}, .created = created});
        }
    }
    std::vector<HealthFinding> shared = SharedPasswords(records, withPassword);
    report.emptyCount = empty.size();
    report.weakCount = weak.size();
    report.sharedRecords = shared.size();
    // Groups are numbered from 1 and listed in order, so the last finding's number is how many
    // there are.
    report.sharedGroups = shared.empty() ? 0 : shared.back().group;
    report.oldCount = old.size();
    for (auto* part : {&empty, &weak, &shared, &old}) {
        // The shared findings keep their group order; sorting them by slot would mix the groups.
        if (part != &shared) {
            std::sort(part->begin(), part->end(), BySlot);
        }
        report.findings.insert(report.findings.end(), part->begin(), part->end());
    }
    return report;
}

// Reads only the fields that the finding's problem fills in; the others hold defaults.
std::string DescribeProblem(const HealthFinding& finding) {
    switch (finding.problem) {
        case HealthProblem::EmptyPassword:
            return core::Tr("Empty password");
        case HealthProblem::WeakPassword:
            // Only Poor and Weak passwords are findings.
            return core::Fill(finding.strength.level == passgen::StrengthLevel::Poor
                                  ? core::Tr("Poor password (%1 bits)")
                                  : core::Tr("Weak password (%1 bits)"),
                              {std::to_string(finding.strength.WholeBits())});
        case HealthProblem::SharedPassword:
            return core::Fill(core::Tr("Shared password, group %1 of %2 records"),
                              {std::to_string(finding.group), std::to_string(finding.groupSize)});
        case HealthProblem::Old:
            return core::Fill(core::Tr("Old, created %1"), {FormatCreated(finding.created)});
    }
    // Reached only by a value outside the enumeration, as each named problem returns above.
    return {};
}

// The report does not keep its age limit, so the caller must pass the one given to CheckHealth.
// Once anything is found, zero counts are named as well: "Found: 1 empty password, 0 weak
// passwords, 3 records sharing 1 password, 2 records older than 90 days."
std::string DescribeReport(const HealthReport& report, int olderThanDays) {
    if (report.Clean()) {
        return core::Tr("No empty, weak, shared or old passwords.");
    }
    // Each count with its own words, so that a language can make them agree.
    return core::Fill(
        core::Tr("Found: %1, %2, %3 %4, %5 %6."),
        {Counted(report.emptyCount,
                 core::TrN("%1 empty password", "%1 empty passwords", report.emptyCount)),
         Counted(report.weakCount,
                 core::TrN("%1 weak password", "%1 weak passwords", report.weakCount)),
         Counted(report.sharedRecords,
                 core::TrN("%1 record sharing", "%1 records sharing", report.sharedRecords)),
         Counted(report.sharedGroups,
                 core::TrN("%1 password", "%1 passwords", report.sharedGroups)),
         Counted(report.oldCount,
                 core::TrN("%1 record older than", "%1 records older than", report.oldCount)),
         Counted(static_cast<std::size_t>(olderThanDays),
                 core::TrN("%1 day", "%1 days", static_cast<std::size_t>(olderThanDays)))});
}

}  // namespace quenzel::safe
