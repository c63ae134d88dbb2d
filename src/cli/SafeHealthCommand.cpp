#include <iostream>
#include <string>

#include "cli/SafeCommand.h"
#include "cli/SafeSubcommands.h"
#include "core/EscapeControls.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "safe/CreatedTime.h"
#include "safe/SafeHealth.h"

namespace quenzel::cli {

namespace {

constexpr int kDefaultOlderThan = 365;

// health: the records whose password is empty, weak or shared, and the old ones.
class HealthCommand final : public SafeCommand {
  public:
    explicit HealthCommand(CLI::App& safe)
        : SafeCommand(safe, "health",
                      "The records whose password is empty, Poor or Weak (see estimate), "
                      "those that share one password (which is not shown) and those created "
                      "longer ago than --older-than; one line each, then a summary. Exit "
                      "code 4 when anything is found") {
        Options()
            .add_option("--older-than", olderThan_,
                        "A record created more days ago than this is old")
            ->type_name("DAYS")
            ->capture_default_str()
            ->check(CLI::Range(0, 3000000));
    }

  private:
    Outcome RunInSafe(SafeSession& session) override {
        const auto& records = session.Safe().Records();
        const safe::HealthReport report =
            safe::CheckHealth(records, safe::NowCreated(), olderThan_);
        for (const auto& finding : report.findings) {
            std::string title = safe::ReadField(records[finding.slot], safe::SafeField::Title);
            std::string utf8 = core::Cp1251ToUtf8(title);
            std::string shown = core::EscapeControls(utf8);
            std::cout << safe::DescribeProblem(finding) << ": " << shown << "\n";
            core::SecureZeroString(shown);
            core::SecureZeroString(utf8);
            core::SecureZeroString(title);
        }
        std::cout << safe::DescribeReport(report, olderThan_) << "\n";
        std::cout.flush();
        if (!std::cout) {
            return Outcome::Error();
        }
        return report.Clean() ? Outcome::Done()
                              : Outcome::Partly(static_cast<int>(report.findings.size()));
    }

    int olderThan_ = kDefaultOlderThan;
};

}  // namespace

void AddSafeHealthCommand(CLI::App& safe, CommandList& commands) {
    commands.Add<HealthCommand>(safe);
}

}  // namespace quenzel::cli
