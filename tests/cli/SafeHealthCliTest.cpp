/*
 * Saves safes with chosen flaws through the library and checks what "quenzel-cli safe health"
 * reports about them. A test lists its records as Entry rows, Save writes them to the container,
 * and Health runs the command with extra options added at the end. The exit code tells the
 * outcome: 0 for nothing found, 4 for problems found, 2 for wrong usage. The last test runs under
 * a Russian locale and also covers the texts of other commands.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "key/Key.h"
#include "passgen/PasswordStrength.h"
#include "safe/CreatedTime.h"
#include "safe/Safe.h"
#include "safe/SlotBuffer.h"
#include "support/RecordingFeedback.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

using safe::SafeField;

// Long and mixed enough to be rated neither Poor nor Weak, so the two records holding it are
// reported for sharing and nothing else.
constexpr const char* kShared = "Vq7#rT2m!Lx9$Wp4&Zk";

// One record to save. The flag defaults to true, so a row spells it out only for a freed slot.
struct Entry {
    std::string title, password;
    double created;  // 0: today
    bool inUse = true;
};

// A safe saved by the library, judged by the real quenzel-cli.
class SafeHealthCliTest : public ::testing::Test {
  protected:
    // Makes no safe: each test has to call Save before it runs the program.
    void SetUp() override {
        homeEnv.emplace("QUENZEL_HOME", home.Path());
        WriteFile(dir.Path("key.txt"), std::string("s3cret"));
    }

    void Save(const std::vector<Entry>& entries) {
        std::optional<key::Key> key;
        key::SetKeyFrom(key, "s3cret");
        safe::Safe held(home.Path("safe.pak"));
        for (const auto& entry : entries) {
            safe::SlotBuffer record;
            // A freed slot is appended like the others and stays in the container, so the report
            // itself has to pass over it.
            record->InUse = entry.inUse ? 1 : 0;
            safe::WriteField(*record, SafeField::Title, entry.title);
            safe::WriteField(*record, SafeField::Password, entry.password);
            // Today's date is taken at saving, so those records stay under the 365-day limit
            // whenever the test is run.
            safe::WriteCreated(*record, entry.created == 0 ? safe::NowCreated() : entry.created);
            held.AppendSlot(*record);
        }
        RecordingFeedback feedback;
        held.Save(*key, feedback);
    }

    // Extra options go after the fixed ones, so Health({"--older-than", "2"}) runs: safe health
    // --key-file key.txt --older-than 2.
    ProgramResult Health(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"safe", "health", "--key-file", "key.txt"};
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram(QUENZEL_CLI, args, dir.Path());
    }

    std::optional<ScopedEnv> homeEnv;
    TempDir home;
    TempDir dir;
};

// Each used record has one flaw at most, so a line too many points at the check that gave it.
// "Freed" is both empty and old and must add to no count.
TEST_F(SafeHealthCliTest, FindsEachProblemOnceWithoutShowingThePassword) {
    Save({
        {"Clean", "Hq8!zR3#uW6$yN1%cJ5", 0},
        {"No password", "", 0},
        {"Guessable", "dragon", 0},
        {"Short", "Kd83mfaZp", 0},
        {"Mail", kShared, 0},
        {"Bank", kShared, 0},
        {"Old\x1b[2J", "Bm4^sD9*eK2(gT7)fP3", 36526},  // 1 Jan 2000
        {"Freed", "", 36526, false},
    });
    // The bits are asked from the estimator instead of being written down, so retuning it does not
    // break the expected text. The two levels are asserted, because the words "Poor" and "Weak"
    // below depend on them.
    const auto guessable = passgen::EstimateStrength("dragon");
    const auto shortOne = passgen::EstimateStrength("Kd83mfaZp");
    ASSERT_EQ(guessable.level, passgen::StrengthLevel::Poor);
    ASSERT_EQ(shortOne.level, passgen::StrengthLevel::Weak);
    // Findings are grouped by kind, and inside a group they follow the order of storing: Mail
    // comes before Bank.
    const std::string problems =
        "Empty password: No password\n"
        "Poor password (" +
        std::to_string(guessable.WholeBits()) +
        " bits): Guessable\n"
        "Weak password (" +
        std::to_string(shortOne.WholeBits()) +
        " bits): Short\n"
        "Shared password, group 1 of 2 records: Mail\n"
        "Shared password, group 1 of 2 records: Bank\n";

    auto r = Health();
    EXPECT_EQ(r.exitCode, 4) << r.err;
    // The sums follow from the lines above: Guessable and Short make 2 weak passwords, while the
    // empty password is counted apart. No limit was given, so 365 days applies.
    EXPECT_EQ(r.out, problems +
                         "Old, created 01.01.2000 00:00: Old\\x1b[2J\n"
                         "Found: 1 empty password, 2 weak passwords, 2 records sharing 1 "
                         "password, 1 record older than 365 days.\n");
    EXPECT_EQ(r.out.find(kShared), std::string::npos);
    EXPECT_EQ(r.err, "");

    // 100000 days are more than 270 years, so the record of 2000 is no longer old. Its line goes
    // and the count drops to 0, but the other problems keep the exit code at 4.
    r = Health({"--older-than", "100000"});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_EQ(r.out, problems +
                         "Found: 1 empty password, 2 weak passwords, 2 records sharing 1 "
                         "password, 0 records older than 100000 days.\n");
}

TEST_F(SafeHealthCliTest, ACleanSafeSaysSoAndExitsZero) {
    // Passwords equal in their first bytes or their length are not one password.
    Save({
        {"One", "Hq8!zR3#uW6$yN1%cJ5", 0},
        {"Two", "Hq8!zR3#uW6$yN1%cJ5a", 0},
        {"Three", "Hq8!zR3#uW6$yN1%cJ6", 0},
        {"Freed", "Hq8!zR3#uW6$yN1%cJ5", 36526, false},
    });
    // "Two" is "One" with a letter added, and "Three" has the length of "One" but another last
    // character. "Freed" repeats the password of "One" and is old, yet makes neither a group nor a
    // finding.
    auto r = Health();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "No empty, weak, shared or old passwords.\n");

    r = Health({"--older-than", "-1"});
    EXPECT_EQ(r.exitCode, 2);
}

// Under a Russian locale the built catalogue speaks: a message, the plural
// forms (one, few, many) and --help. The numbers stay as they are.
TEST_F(SafeHealthCliTest, ARussianLocaleGetsRussianTextsAndPlurals) {
    // The language is chosen by LANGUAGE and the catalogue is read from the build folder, so
    // neither a Russian system locale nor an installed program is needed.
    const ScopedEnv all("LC_ALL", "C.UTF-8");
    const ScopedEnv language("LANGUAGE", "ru");
    const ScopedEnv catalogues("QUENZEL_LOCALEDIR", QUENZEL_LOCALE_BUILD_DIR);
    Save({{"No password", "", 0}, {"Old", "Bm4^sD9*eK2(gT7)fP3", 36526}});
    auto r = Health({"--older-than", "2"});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    // The counts cover several forms: 1 takes the singular and 0 the form for many.
    EXPECT_NE(r.out.find("Найдено: 1 пустой пароль, 0 слабых паролей, 0 записей делят 0 "
                         "паролей, 1 запись старше 2 дней.\n"),
              std::string::npos)
        << r.out;
    // 21 ends in 1 and so takes the singular "дня", though it is more than one; a plain test for 1
    // would print "дней".
    r = Health({"--older-than", "21"});
    EXPECT_NE(r.out.find("1 запись старше 21 дня."), std::string::npos) << r.out;

    r = RunProgram(QUENZEL_CLI, {"recover", "--key-file", "key.txt"}, dir.Path());
    EXPECT_EQ(r.out, "Восстанавливать нечего.\n");
    r = RunProgram(QUENZEL_CLI, {"--help"}, dir.Path());
    EXPECT_NE(r.out.find("Командная строка Quenzel"), std::string::npos) << r.out;

    // CLI11's own words and messages too; a translated name keeps the
    // descriptions in their column (counted in characters, not bytes).
    const struct {
        // Help is expected on standard output and usage errors on standard error. The spaces in
        // the texts count: "  --safe ФАЙЛ" is 13 characters but 17 bytes in UTF-8, so padding by
        // bytes would shift its description to the left.
        std::vector<std::string> args;
        bool onStderr;
        std::vector<std::string> shown;
    } cases[] = {
        {{"safe", "show", "--help"},
         false,
         {"Все поля записи или одно, указанное в --field\n"
          "Использование: quenzel-cli safe show [ПАРАМЕТРЫ] title\n\n"
          "Аргументы:\n"
          "  title ТЕКСТ ОБЯЗАТЕЛЬНО     Название записи, в точности\n",
          "\nПараметры:\n", "  --safe ФАЙЛ                 Файл хранилища",
          "  --key-file ФАЙЛ Исключает: --password-stdin\n"
          "                              Взять пароль из этого файла",
          "  --with-passwords Требует: --json\n"}},
        {{"safe", "--help"}, false, {"[ПАРАМЕТРЫ] ПОДКОМАНДА\n", "\nПодкоманды:\n  list  "}},
        {{"genpass", "--length", "0"},
         true,
         {"ОШИБКА (ValidationError): --length: значение 0 вне диапазона от 1 до 1000000\n"
          "Сгенерировать случайный пароль"}},
        {{"encipher"}, true, {"ОШИБКА (RequiredError): paths: обязательный аргумент не указан\n"}},
        {{"genpass", "--length", "5", "--length", "6"},
         true,
         {"ОШИБКА (ArgumentMismatch): --length: допускается не больше 1, получено 2\n"}},
        {{"safe", "show", "--key-file", "key.txt", "Mail"},
         true,
         {"quenzel-cli: нет записи с названием «Mail»\n"}},
    };
    for (const auto& c : cases) {
        r = RunProgram(QUENZEL_CLI, c.args, dir.Path());
        for (const auto& text : c.shown) {
            // The message prints both streams, so a text that went to the wrong one can be seen at
            // once.
            EXPECT_NE((c.onStderr ? r.err : r.out).find(text), std::string::npos)
                << c.args[0] << " " << c.args.back() << ":\n"
                << r.out << r.err;
        }
    }
}

}  // namespace
}  // namespace quenzel::testing
