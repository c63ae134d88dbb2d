/*
 * Runs the real command-line program as a child process and checks how it makes passwords and
 * judges their strength. Each test works in its own temporary folder with a home folder inside,
 * and state passes between runs through files there: a settings file the test writes, or a key
 * file that one command makes and the next reads. Results are judged by exit code and by stdout
 * and stderr separately, because stdout has to carry the password alone. Printed text is UTF-8
 * while stored sets and key files are Windows-1251, so lengths are counted in characters for the
 * one and in bytes for the other.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <optional>
#include "support/ScopedEnv.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include "core/TextCodec.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

// Characters of a UTF-8 line, each as its own string.
std::vector<std::string> Utf8Characters(const std::string& text) {
    // The lead byte gives each character's width, so the text must be valid UTF-8 and start on a
    // character. "жЖq" is D0 B6 D0 96 71 and splits into widths 2, 2 and 1.
    std::vector<std::string> characters;
    for (size_t i = 0; i < text.size();) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // pass for ASCII.
        const auto lead = static_cast<uint8_t>(text[i]);
        const size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        characters.push_back(text.substr(i, width));
        i += width;
    }
    return characters;
}

class GenpassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(dir.Path("home"));
        homeEnv.emplace("QUENZEL_HOME", dir.Path("home"));
    }
    // Lets the variable go while the folder it names still exists.
    void TearDown() override { homeEnv.reset(); }
    // Filled in SetUp because dir is declared below and so is not yet constructed when this member
    // is.
    std::optional<ScopedEnv> homeEnv;

    ProgramResult Cli(std::vector<std::string> args) {
        return RunProgram(QUENZEL_CLI, args, dir.Path());
    }
    // The printed password's characters, checked to be one line.
    std::vector<std::string> Password(std::vector<std::string> args) {
        args.insert(args.begin(), "genpass");
        const auto r = Cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(!r.out.empty() && r.out.back() == '\n') << r.out;
        // The first line break must be the last byte. For empty output both sides wrap to npos and
        // agree, hence the separate check for emptiness above.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
        return Utf8Characters(r.out.substr(0, r.out.size() - 1));
    }
    // Compares whole characters, since Cyrillic letters share lead bytes. An empty list passes, so
    // the length needs a check of its own.
    static bool OnlyFrom(const std::vector<std::string>& characters, const std::string& set) {
        const auto allowed = Utf8Characters(set);
        const std::set<std::string> members(allowed.begin(), allowed.end());
        for (const auto& c : characters) {
            if (!members.count(c))
                return false;
        }
        return true;
    }

    TempDir dir;
};

TEST_F(GenpassTest, PrintsFromTheRememberedOrChosenSet) {
    const std::string latinAndDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const auto defaults = Password({});
    EXPECT_EQ(defaults.size(), 20u);
    EXPECT_TRUE(OnlyFrom(defaults, latinAndDigits));
    // With 62 characters in 20 places there are about 7e35 passwords, so an equal pair by chance
    // is out of the question.
    EXPECT_NE(Password({}), defaults);  // seeded afresh every run

    // The window's remembered set, stored in Windows-1251.
    WriteFile(dir.Path("home/options.ini"), std::string("[main]\ncharset=\xE6\xC6q\n"));
    // The bytes E6 and C6 are ж and Ж in Windows-1251, and they must come out as UTF-8.
    const auto remembered = Password({"--length", "12"});
    EXPECT_EQ(remembered.size(), 12u);
    EXPECT_TRUE(OnlyFrom(remembered, "жЖq"));

    EXPECT_TRUE(OnlyFrom(Password({"--sets", "numeric", "--length", "8"}), "0123456789"));
    const auto mixed = Password({"--sets", "russian-lower,latin-upper", "--length", "200"});
    EXPECT_EQ(mixed.size(), 200u);
    EXPECT_TRUE(OnlyFrom(mixed, "ABCDEFGHIJKLMNOPQRSTUVWXYZабвгдежзийклмнопрстуфхцчшщьыъэюя"));
    // A set of one character leaves a single possible result, so the output can be compared
    // exactly.
    EXPECT_EQ(Password({"--charset", "ё", "--length", "3"}),
              (std::vector<std::string>{"ё", "ё", "ё"}));
}

TEST_F(GenpassTest, UsageErrors) {
    WriteFile(dir.Path("home/options.ini"), std::string("[main]\ncharset=\n"));
    const std::vector<std::vector<std::string>> cases = {
        {},  // the remembered set is empty
        {"--length", "0"},
        {"--length", "1000001"},
        {"--length", "-5", "--sets", "numeric"},
        {"--length", "ten", "--sets", "numeric"},
        {"--sets", "greek"},
        {"--sets", "numeric", "--charset", "abc"},
        {"--charset", ""},
        {"--charset", "日本"},
    };
    for (auto args : cases) {
        args.insert(args.begin(), "genpass");
        const auto r = Cli(args);
        // The inserted command name keeps args non-empty, so back() is valid even for the case
        // without options.
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(r.err.empty());
    }
    // The largest length allowed, one below the refused 1000001. This set is ASCII, so the output
    // is 1000000 bytes and the line break.
    EXPECT_EQ(Cli({"genpass", "--length", "1000000", "--sets", "common"}).out.size(), 1000001u);
}

// A key file it writes is the password for the other commands, byte for byte.
TEST_F(GenpassTest, KeyFileEnciphersAndDeciphers) {
    auto r = Cli(
        {"genpass", "--sets", "russian-upper,common", "--length", "16", "--key-file", "key.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    const Bytes key = ReadFile(dir.Path("key.txt"));
    // One byte per character shows Windows-1251; in UTF-8 each Russian letter would take two.
    ASSERT_EQ(key.size(), 16u);
    // A line break at the end would become part of the password.
    EXPECT_NE(key.back(), '\n');
    const std::string common = "~!@#$%^&*()+-=\\/|:;<>,.?";
    for (const uint8_t b : key) {
        EXPECT_TRUE(b >= 0xC0 || common.find(static_cast<char>(b)) != std::string::npos) << int(b);
    }
    struct stat st {};
    ASSERT_EQ(stat(dir.Path("key.txt").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission and special bits: only the owner may
    // read or write.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    WriteFile(dir.Path("doc"), std::string("plain text"));
    ASSERT_EQ(Cli({"encipher", "--key-file", "key.txt", "doc"}).exitCode, 0);
    // The key file is used as raw bytes, but a typed password arrives as UTF-8, so the key is
    // converted to reach the same password by the other route.
    const std::string typed = core::Cp1251ToUtf8(std::string(key.begin(), key.end())) + "\n";
    r = RunProgram(QUENZEL_CLI, {"decipher", "--password-stdin", "doc"}, dir.Path(), &typed);
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(ReadFile(dir.Path("doc")), Bytes({'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't'}));

    // With --force a new key replaces the old one in place; a key that cannot be
    // written is an error.
    ASSERT_EQ(Cli({"genpass", "--length", "5", "--force", "--key-file", "key.txt"}).exitCode, 0);
    // Exactly 5 bytes: nothing of the 16-byte key may remain behind the new one.
    EXPECT_EQ(ReadFile(dir.Path("key.txt")).size(), 5u);
    r = Cli({"genpass", "--key-file", "missing/key.txt"});
    // Exit code 1, not 2: the command line is well formed, but the folder does not exist.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("missing/key.txt"), std::string::npos) << r.err;
}

// The strength goes to stderr after the password, so stdout stays the password alone.
TEST_F(GenpassTest, StrengthFollowsThePasswordOnStderr) {
    struct Case {
        std::vector<std::string> args;
        std::string level;
    };
    const std::vector<Case> cases = {
        {{"--sets", "numeric", "--length", "4"}, "Poor"},
        {{"--sets", "latin-upper,latin-lower,numeric,common", "--length", "30"}, "Excellent"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"genpass", "--strength"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = Cli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
        const std::regex line("[0-9]+ bits, " + c.level + "\n");
        // regex_match has to cover the whole text, so stderr holds this one line and nothing else.
        EXPECT_TRUE(std::regex_match(r.err, line)) << r.err;
    }
    const auto quiet = Cli({"genpass", "--sets", "numeric"});
    EXPECT_EQ(quiet.err, "");
}

// estimate takes the password the ways a password is taken, never as an argument.
TEST_F(GenpassTest, EstimateReadsThePasswordNeverAnArgument) {
    const std::string common = "password\n";
    auto r = RunProgram(QUENZEL_CLI, {"estimate", "--password-stdin"}, dir.Path(), &common);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0 bits, Poor\n");
    const std::string russian = "пароль\n";  // typed as UTF-8, judged in Windows-1251
    r = RunProgram(QUENZEL_CLI, {"estimate", "--password-stdin"}, dir.Path(), &russian);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("[0-9]+ bits, Poor\n"))) << r.out;
    WriteFile(dir.Path("strong.key"), std::string("Kp9#vXz!2mQw&7Lr"));
    r = Cli({"estimate", "--key-file", "strong.key"});
    EXPECT_TRUE(std::regex_match(r.out, std::regex("[0-9]+ bits, Excellent\n"))) << r.out;

    // The first element spells out its type so that the type of the whole list can be deduced.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"estimate", "hunter2"},
                                                 {"estimate", "--password=hunter2"},
                                                 {"estimate", "--password-stdin", "hunter2"}}) {
        r = Cli(args);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;  // never repeated
    }
    r = Cli({"estimate"});  // no terminal to ask on
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("--password-stdin"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quenzel::testing
