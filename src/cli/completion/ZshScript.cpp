/*
 * Puts together the zsh script from the shared node functions, a table of descriptions and the
 * completion function itself. That function finds the command path, loads its descriptions, then
 * offers an option's file value, options, sub-commands or positional files, in that order of
 * preference. It declares the variables local because the helpers it calls assign them in its
 * scope.
 */
#include "cli/completion/CompletionScripts.h"

namespace quenzel::cli::completion {

namespace {

// name:description pairs for _describe; a colon in the name would split it.
std::string Described(const std::string& variable, const std::vector<std::string>& names,
                      const std::vector<std::string>& descriptions) {
    std::string out = "        " + variable + "=(";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Name and text are quoted as one array element; descriptions must be at least as long as
        // names, as both are read at the same index.
        out += (i ? " " : "") + ShellQuoted(names[i] + ":" + MenuLine(descriptions[i]));
    }
    return out + ")\n";
}

std::string DescriptionFunction(const std::vector<CommandEntry>& commands) {
    std::string out = "_quenzel_cli_described() {\n    case \"$1\" in\n";
    for (const auto& command : commands) {
        std::vector<std::string> subNames, subTexts, optionNames, optionTexts;
        for (const auto& sub : commands) {
            const std::string parent = command.path.empty() ? "" : command.path + " ";
            if (!sub.path.empty() && sub.path == parent + sub.name) {
                subNames.push_back(sub.name);
                subTexts.push_back(sub.description);
            }
        }
        // Each spelling becomes an entry of its own with the same text, so short and long forms
        // both appear in the menu.
        for (const auto& option : command.options) {
            for (const auto& name : option.names) {
                optionNames.push_back(name);
                optionTexts.push_back(option.description);
            }
        }
        out += "    " + ShellQuoted(command.path) + ")\n";
        out += Described("subdescs", subNames, subTexts);
        // The case arm ends only here, after both arrays are set.
        out += Described("optdescs", optionNames, optionTexts) + "        ;;\n";
    }
    out += "    *) subdescs=() optdescs=() ;;\n    esac\n}\n";
    return out;
}

}  // namespace

std::string ZshScript(const std::vector<CommandEntry>& commands) {
    // The #compdef tag must stay on the first line, where compinit looks for it. The slice
    // words[2,CURRENT-1] leaves out the program name and the word being completed.
    return "#compdef quenzel-cli\n"
           "# zsh completion for quenzel-cli; generated from its command definitions.\n\n" +
           NodeFunction(commands) + "\n" + DescriptionFunction(commands) + R"(
_quenzel-cli() {
    local cmd subs opts valued files positional skip
    local -a subdescs optdescs
    _quenzel_cli_path "${(@)words[2,CURRENT-1]}"
    _quenzel_cli_described "$cmd"
    local cur=${words[CURRENT]} prev=${words[CURRENT-1]}
    if ((skip)); then
        [[ " $files " == *" $prev "* ]] && _files
    elif [[ $cur == -* ]]; then
        _describe -t options option optdescs
    elif [[ -n $subs ]]; then
        _describe -t commands command subdescs
    elif ((positional)); then
        _files
    fi
}

if [[ $funcstack[1] == _quenzel-cli ]]; then
    _quenzel-cli "$@"
else
    compdef _quenzel-cli quenzel-cli
fi
)";
}

}  // namespace quenzel::cli::completion
