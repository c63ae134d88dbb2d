/*
 * Holds the shell completion scripts against the program itself. The help texts are parsed into
 * the sets of commands and options the program accepts, and the scripts for bash, zsh and fish
 * must name each of them. Bash and fish are then run on sample command lines and their offers
 * compared, while the zsh script is only parsed. The last test makes the scripts again under a
 * Russian locale and expects the same bytes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace quenzel::testing {
namespace {

const std::string kBash = std::string(QUENZEL_COMPLETIONS) + "/quenzel-cli";
const std::string kZsh = std::string(QUENZEL_COMPLETIONS) + "/_quenzel-cli";
const std::string kFish = std::string(QUENZEL_COMPLETIONS) + "/quenzel-cli.fish";

// A file that cannot be opened gives an empty string, which then shows up as missing words.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name goes into the command line unquoted, so it must be a plain word such as bash.
bool HasShell(const std::string& shell) {
    return std::system(("command -v " + shell + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns the given capture group of every match, without duplicates. With the option pattern
// below and group 2, "-j,--jobs" gives -j and --jobs, without the comma.
std::set<std::string> Matches(const std::string& text, const std::regex& pattern, int group) {
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        found.insert((*it)[group]);
    }
    return found;
}

// What the program's own help says it accepts: every sub-command and option,
// nested ones included, independently of how the scripts were made.
struct Accepted {
    std::set<std::string> commands;
    std::set<std::string> options;
};

// Reads the layout of the help by line: a line indented and starting with a dash describes
// options, a lower-case word with a colon heads a sub-command, and a word indented by two to four
// spaces and followed by at least two more is a listed command.
Accepted AcceptedByTheProgram(const std::string& folder) {
    Accepted accepted;
    const std::regex option(R"((^|[ ,])(--?[a-z][a-z0-9-]*))");
    const std::regex optionLine(R"(^ +(-[^\n]*))");
    const std::regex heading(R"(^([a-z]+):$)");
    const std::regex listed(R"(^ {2,4}([a-z]+) {2,})");
    auto collect = [&](const std::string& help) {
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, optionLine)) {
                // Cuts the line at the first double space, where the description starts, so an
                // option merely mentioned there is not collected. In "-j,--jobs INT  text" the
                // part kept is "-j,--jobs INT". Without a double space the whole line is kept.
                const std::string spellings = m[1].str().substr(0, m[1].str().find("  "));
                for (const auto& name : Matches(spellings, option, 2)) {
                    accepted.options.insert(name);
                }
            } else if (std::regex_match(line, m, heading) || std::regex_search(line, m, listed)) {
                accepted.commands.insert(m[1]);
            }
        }
    };
    collect(RunProgram(QUENZEL_CLI, {"--help-all"}, folder).out);
    const auto safe = RunProgram(QUENZEL_CLI, {"safe", "--help"}, folder).out;
    std::set<std::string> nested;
    std::istringstream lines(safe);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, listed)) {
            nested.insert(m[1]);
        }
    }
    // The names found in the safe's help serve to ask for the help of each nested command, where
    // its own options are listed.
    for (const auto& sub : nested) {
        collect(RunProgram(QUENZEL_CLI, {"safe", sub, "--help"}, folder).out);
    }
    return accepted;
}

TEST(CompletionTest, EachScriptNamesEveryCommandAndOptionTheProgramAccepts) {
    TempDir dir;
    const Accepted accepted = AcceptedByTheProgram(dir.Path());
    // Guards the loops below: if the layout of the help changed and the patterns matched nothing,
    // empty sets would pass without testing anything.
    ASSERT_GT(accepted.commands.size(), 15u);  // the top level's and the safe's
    for (const char* name : {"encipher", "safe", "add", "import", "recover"}) {
        ASSERT_TRUE(accepted.commands.count(name)) << name;
    }
    for (const char* name : {"--key-file", "--jobs", "-j", "--login", "--output", "--forget"}) {
        ASSERT_TRUE(accepted.options.count(name)) << name;
    }
    const std::string bash = ReadAll(kBash), zsh = ReadAll(kZsh), fish = ReadAll(kFish);
    // A word counts only when no lower-case letter or dash touches it, so --key is not found
    // inside --key-file, nor add inside padded.
    auto word = [](const std::string& w) { return std::regex("(^|[^a-z-])" + w + "([^a-z-]|$)"); };
    for (const auto& command : accepted.commands) {
        EXPECT_TRUE(std::regex_search(bash, word(command))) << "bash lacks " << command;
        EXPECT_TRUE(std::regex_search(zsh, word(command))) << "zsh lacks " << command;
        EXPECT_TRUE(std::regex_search(fish, word(command))) << "fish lacks " << command;
    }
    for (const auto& option : accepted.options) {
        EXPECT_TRUE(std::regex_search(bash, word(option))) << "bash lacks " << option;
        EXPECT_TRUE(std::regex_search(zsh, word(option))) << "zsh lacks " << option;
        // fish spells them without dashes: -l key-file, -s j.
        const bool isLong = option.rfind("--", 0) == 0;
        // The closing quote makes the match exact: -l 'key' does not occur in -l 'key-file'.
        const std::string fishSpelling =
            (isLong ? "-l '" : "-s '") + option.substr(isLong ? 2 : 1) + "'";
        EXPECT_NE(fish.find(fishSpelling), std::string::npos) << "fish lacks " << option;
    }
}

// Completions of the last word of line in a folder holding "keys.txt" and "notes".
std::set<std::string> Completed(const std::string& shell, const std::string& line) {
    TempDir dir;
    WriteFile(dir.Path("keys.txt"), "k");
    std::filesystem::create_directory(dir.Path("notes"));
    std::string script;
    if (shell == "bash") {
        // Sets up by hand what bash passes to a completion function. For "quenzel-cli safe ad"
        // there are three words and COMP_CWORD is 2. A space at the end means that a new word is
        // being started, so an empty one is added, which read would have dropped.
        script = "source " + ShellQuote(kBash) + "; line=" + ShellQuote(line) +
                 "; read -ra COMP_WORDS <<<\"$line\"; [[ $line == *' ' ]] && COMP_WORDS+=('');"
                 " COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quenzel_cli;"
                 " printf '%s\\n' \"${COMPREPLY[@]}\"";
    } else {
        // fish prints a candidate, a tab and its description, and the replacement cuts from the
        // tab on. The final true is needed because string replace reports failure when it replaced
        // nothing.
        script = "source " + ShellQuote(kFish) + "; complete -C " + ShellQuote(line) +
                 " | string replace -r '\\t.*' ''; true";
    }
    const auto r = RunProgram(shell, {"-c", script}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << shell << ": " << r.err;
    std::set<std::string> words;
    std::istringstream lines(r.out);
    for (std::string w; std::getline(lines, w);) {
        // With no completions, printf in the bash script still prints one empty line, which is no
        // candidate. The slash after a folder is removed so that one expected set fits both
        // shells.
        if (!w.empty()) {
            words.insert(w.back() == '/' ? w.substr(0, w.size() - 1) : w);
        }
    }
    return words;
}

TEST(CompletionTest, BashAndFishCompleteCommandsOptionsAndFiles) {
    const struct {
        std::string line;
        std::set<std::string> expected;
    } cases[] = {
        {"quenzel-cli saf", {"safe"}},
        {"quenzel-cli safe ad", {"add"}},
        {"quenzel-cli encipher --key", {"--key-file"}},
        {"quenzel-cli encipher --key-file ", {"keys.txt", "notes"}},
        {"quenzel-cli encipher --key-file k.txt ", {"keys.txt", "notes"}},
        {"quenzel-cli safe add --safe s.pak --log", {"--login"}},
        {"quenzel-cli safe import ", {"keys.txt", "notes"}},
        {"quenzel-cli cat --key-file k.txt ", {"keys.txt", "notes"}},
        // A value that is no file, and a command without file arguments, offer none.
        {"quenzel-cli genpass --length ", {}},
        {"quenzel-cli safe show ", {}},
        // An option's value is never taken for a sub-command.
        {"quenzel-cli safe show --safe add --fi", {"--field"}},
    };
    for (const char* shell : {"bash", "fish"}) {
        if (!HasShell(shell)) {
            // A missing shell is a failure rather than a skip, but the other shell is still
            // tested.
            ADD_FAILURE() << shell << " is not installed (scripts/install-deps)";
            continue;
        }
        for (const auto& c : cases) {
            EXPECT_EQ(Completed(shell, c.line), c.expected) << shell << ": " << c.line;
        }
    }
}

TEST(CompletionTest, ZshScriptParses) {
    if (!HasShell("zsh")) {
        GTEST_FAIL() << "zsh is not installed (scripts/install-deps)";
    }
    TempDir dir;
    // With -n zsh reads the script without running it, so this finds syntax errors and says
    // nothing about what is offered.
    const auto r = RunProgram("zsh", {"-n", kZsh}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The scripts are the same whatever the language of the machine that builds them.
TEST(CompletionTest, ScriptsStayEnglishUnderARussianLocale) {
    const ScopedEnv all("LC_ALL", "C.UTF-8");
    const ScopedEnv language("LANGUAGE", "ru");
    const ScopedEnv catalogues("QUENZEL_LOCALEDIR", QUENZEL_LOCALE_BUILD_DIR);
    TempDir folder;
    // Makes a second set of scripts in an empty folder, to be compared byte for byte with those of
    // the build.
    const auto r = RunProgram(QUENZEL_CLI_COMPLETIONS, {folder.Path()}, folder.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string name : {"quenzel-cli", "_quenzel-cli", "quenzel-cli.fish"}) {
        EXPECT_EQ(ReadAll(folder.Path(name)),
                  ReadAll(std::string(QUENZEL_COMPLETIONS) + "/" + name))
            << name;
    }
}

}  // namespace
}  // namespace quenzel::testing
