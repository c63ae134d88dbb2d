/*
 * Reports the records whose passwords or age call for attention. CheckHealth does the judging; its
 * report is then written either as lines or as one JSON document, and the exit code follows from
 * whether it found anything. Findings name their records by slot, so both writers need the same
 * RecordStore that was checked.
 */
#include <iostream>
#include <string>

#include "cli/SafeCommand.h"
#include "cli/SafeJson.h"
#include "cli/SafeSubcommands.h"
#include "core/EscapeControls.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "core/Translate.h"
#include "safe/CreatedTime.h"
#include "safe/SafeHealth.h"

namespace quenzel::cli {

namespace {

// In days; also the default that the help shows.
constexpr int kDefaultOlderThan = 365;

// Each finding with its record's title and what was found; a shared password
// by its group's number only.
Json HealthJson(const safe::RecordStore& records, const safe::HealthReport& report, int olderThan) {
    Json findings = Json::array();
    for (const auto& finding : report.findings) {
        const safe::HeldRecord record = records[finding.slot];
        // Starts as an object with the title alone, so the title stays the first key and each case
        // adds its own after it.
        Json item = RecordColumnJson(record, "Title");
        switch (finding.problem) {
            case safe::HealthProblem::EmptyPassword:
                item["problem"] = "empty";
                break;
            case safe::HealthProblem::WeakPassword:
                item["problem"] = "weak";
                item["bits"] = finding.strength.WholeBits();
                item["level"] = passgen::LevelName(finding.strength.level);
                break;
            case safe::HealthProblem::SharedPassword:
                item["problem"] = "shared";
                // Findings with the same number share one password, which links them without
                // giving the password itself.
                item["group"] = finding.group;
                item["groupSize"] = finding.groupSize;
                break;
            case safe::HealthProblem::Old:
                item["problem"] = "old";
                // Merges the one-key object of the creation date into the item, under the export's
                // column name.
                item.update(RecordColumnJson(record, "Created"));
                break;
        }
        // Moved, since a copy would leave a second title in memory that WriteJson's zeroing does
        // not reach.
        findings.push_back(std::move(item));
    }
    return Json{{"olderThanDays", olderThan},
                {"findings", std::move(findings)},
                {"counts",
                 {{"empty", report.emptyCount},
                  {"weak", report.weakCount},
                  {"sharedGroups", report.sharedGroups},
                  {"sharedRecords", report.sharedRecords},
                  {"old", report.oldCount}}}};
}

// health: the records whose password is empty, weak or shared, and the old ones.
class HealthCommand final : public SafeCommand {
  public:
    explicit HealthCommand(CLI::App& safe)
        : SafeCommand(
              safe, "health",
              core::Tr("The records whose password is empty, Poor or Weak (see estimate), "
                       "those that share one password (which is not shown) and those created "
                       "longer ago than --older-than; one line each, then a summary. Exit "
                       "code 4 when anything is found")) {
        // The range check turns down a negative number of days while the command line is parsed; 0
        // is accepted.
        Options()
            .add_option("--older-than", olderThan_,
                        core::Tr("A record created more days ago than this is old"))
            ->type_name("DAYS")
            ->capture_default_str()
            ->check(CLI::Range(0, 3000000));
        Options().add_flag(
            "--json", json_,
            core::Tr("The findings and the counts as one JSON object instead; shared "
                     "passwords by group number, no password shown"));
    }

  private:
    Outcome RunInSafe(SafeSession& session) override {
        const auto& records = session.Safe().Records();
        // The current time is taken once, so all records are measured against the same moment.
        const safe::HealthReport report =
            safe::CheckHealth(records, safe::NowCreated(), olderThan_);
        if (json_) {
            Json document = HealthJson(records, report, olderThan_);
            WriteJson(document);
        } else {
            WriteLines(records, report);
        }
        // Flushed before the test, as a failed write, to a full disk for example, may show only
        // when the buffer goes out. Without this the exit code could vouch for a report that never
        // arrived.
        std::cout.flush();
        if (!std::cout) {
            return Outcome::Error();
        }
        // The number passed on counts findings, one for each line that WriteLines prints.
        return report.Clean() ? Outcome::Done()
                              : Outcome::Partly(static_cast<int>(report.findings.size()));
    }

    void WriteLines(const safe::RecordStore& records, const safe::HealthReport& report) const {
        for (const auto& finding : report.findings) {
            // The title passes through three strings: as stored, in UTF-8 and escaped. Each is
            // zeroed after printing, because std::string frees its memory without clearing it.
            std::string title = safe::ReadField(records[finding.slot], safe::SafeField::Title);
            std::string utf8 = core::Cp1251ToUtf8(title);
            std::string shown = core::EscapeControls(utf8);
            std::cout << safe::DescribeProblem(finding) << ": " << shown << "\n";
            core::SecureZeroString(shown);
            core::SecureZeroString(utf8);
            core::SecureZeroString(title);
        }
        // Printed even without findings, so a run in text form ends with a summary.
        std::cout << safe::DescribeReport(report, olderThan_) << "\n";
    }

    int olderThan_ = kDefaultOlderThan;
    bool json_ = false;
};

}  // namespace

void AddSafeHealthCommand(CLI::App& safe, CommandList& commands) {
    commands.Add<HealthCommand>(safe);
}

}  // namespace quenzel::cli
