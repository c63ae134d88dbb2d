/*
 * Supplies the text helpers of the completion scripts and the shell code that bash and zsh share.
 * The generated _quenzel_cli_path looks up the node before each word it examines and once more at
 * the end, so the lists left behind belong to the final path. Both functions assign without
 * declaring their results local, which is left to the caller.
 */
#include "cli/completion/CompletionScripts.h"

namespace quenzel::cli::completion {

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside POSIX single quotes, so the string is closed, a quote
        // added and the string reopened: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string MenuLine(const std::string& description) {
    std::string line = description.substr(0, description.find('\n'));
    constexpr std::size_t kWidth = 72;
    if (line.size() > kWidth) {
        // A space at index 72 still counts, which keeps 72 bytes before the dots.
        std::size_t cut = line.rfind(' ', kWidth);
        line = line.substr(0, cut == std::string::npos ? kWidth : cut) + "...";
    }
    return line;
}

std::string NodeFunction(const std::vector<CommandEntry>& commands) {
    std::string out = "_quenzel_cli_node() {\n    case \"$1\" in\n";
    for (const auto& command : commands) {
        out += "    " + ShellQuoted(command.path) + ")\n";
        out += "        subs=" + ShellQuoted(Joined(command.subcommands)) + "\n";
        out += "        opts=" + ShellQuoted(OptionNames(command)) + "\n";
        out += "        valued=" + ShellQuoted(NamesTakingValues(command, false)) + "\n";
        out += "        files=" + ShellQuoted(NamesTakingValues(command, true)) + "\n";
        out += std::string("        positional=") + (command.positionalFiles ? "1" : "0") + " ;;\n";
    }
    // An unknown path clears the lists, so none linger from an earlier lookup.
    out += "    *) subs='' opts='' valued='' files='' positional=0 ;;\n    esac\n}\n";
    // The command path is the sub-command names among the words typed before the
    // current one; an option's value is never taken for one.
    out += R"(
_quenzel_cli_path() {
    local w
    cmd='' skip=0
    for w in "$@"; do
        if ((skip)); then skip=0; continue; fi
        _quenzel_cli_node "$cmd"
        if [[ " $valued " == *" $w "* ]]; then
            skip=1
        elif [[ $w != -* && " $subs " == *" $w "* ]]; then
            cmd=${cmd:+$cmd }$w
        fi
    done
    _quenzel_cli_node "$cmd"
}
)";
    return out;
}

}  // namespace quenzel::cli::completion
