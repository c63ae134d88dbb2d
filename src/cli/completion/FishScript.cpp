/*
 * Builds the fish completion script as one string: two generated lookup functions, a fixed block
 * of fish code that calls them, then the complete lines for each command. While the user types,
 * __quenzel_cli_path walks the words with those lookups, and __quenzel_cli_at compares the path it
 * finds with the one named in a complete line's -n condition.
 */
#include "cli/completion/CompletionScripts.h"

namespace quenzel::cli::completion {

namespace {

// Within fish single quotes a backslash escapes only a quote or another backslash, so it's becomes
// 'it\'s'.
std::string FishQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "'";
}

// A fish function answering, for a command path, one of the node's word lists.
std::string ListFunction(const std::vector<CommandEntry>& commands, const std::string& name,
                         std::string (*list)(const CommandEntry&)) {
    std::string out = "function " + name + "\n    switch \"$argv[1]\"\n";
    for (const auto& command : commands) {
        const std::string words = list(command);
        // An empty list gets no case, since string split would print one empty line for it; the
        // function then prints nothing.
        if (!words.empty()) {
            out += "        case " + FishQuoted(command.path) +
                   "\n            string split -- ' ' " + FishQuoted(words) + "\n";
        }
    }
    return out + "    end\nend\n\n";
}

}  // namespace

std::string FishScript(const std::vector<CommandEntry>& commands) {
    std::string out =
        "# fish completion for quenzel-cli; generated from its command definitions.\n\n";
    out += ListFunction(commands, "__quenzel_cli_subs",
                        [](const CommandEntry& c) { return Joined(c.subcommands); });
    out += ListFunction(commands, "__quenzel_cli_valued",
                        [](const CommandEntry& c) { return NamesTakingValues(c, false); });
    // The trim drops the leading space that the first name gets while path is still empty.
    out += R"(# The sub-command names typed so far; an option's value is never taken for one.
function __quenzel_cli_path
    set -l words (commandline -opc)
    set -e words[1]
    set -l path ''
    set -l skip 0
    for w in $words
        if test $skip -eq 1
            set skip 0
        else if contains -- $w (__quenzel_cli_valued "$path")
            set skip 1
        else if not string match -q -- '-*' $w; and contains -- $w (__quenzel_cli_subs "$path")
            set path (string trim -- "$path $w")
        end
    end
    echo $path
end

function __quenzel_cli_at
    set -l path (__quenzel_cli_path)
    test "$path" = "$argv[1]"
end

complete -c quenzel-cli -f
)";
    for (const auto& command : commands) {
        // Quoted twice because fish parses the condition again when it runs it: the inner quotes
        // keep a path with spaces, or the root's empty path, one argument.
        const std::string at = " -n " + FishQuoted("__quenzel_cli_at " + FishQuoted(command.path));
        for (const auto& sub : commands) {
            const std::string parent = command.path.empty() ? "" : command.path + " ";
            // Picks direct children only: under "a", path "a b" named "b" matches, while "a b c"
            // named "c" does not.
            if (!sub.path.empty() && sub.path == parent + sub.name) {
                out += "complete -c quenzel-cli" + at + " -a " + FishQuoted(sub.name) + " -d " +
                       FishQuoted(MenuLine(sub.description)) + "\n";
            }
        }
        for (const auto& option : command.options) {
            std::string spellings;
            for (const auto& name : option.names) {
                spellings += name.rfind("--", 0) == 0 ? " -l " + FishQuoted(name.substr(2))
                                                      : " -s " + FishQuoted(name.substr(1));
            }
            // -F brings back the file names that the general -f turned off; -x requires a value
            // and offers no files.
            const std::string value = option.takesFile ? " -r -F" : option.takesValue ? " -x" : "";
            out += "complete -c quenzel-cli" + at + spellings + value + " -d " +
                   FishQuoted(MenuLine(option.description)) + "\n";
        }
        if (command.positionalFiles) {
            out += "complete -c quenzel-cli" + at + " -F\n";
        }
    }
    return out;
}

}  // namespace quenzel::cli::completion
