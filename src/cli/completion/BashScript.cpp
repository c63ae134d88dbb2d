/*
 * Builds the bash completion script by joining the text NodeFunction generates from the commands
 * to a fixed completion function and its registration.
 */
#include "cli/completion/CompletionScripts.h"

namespace quenzel::cli::completion {

std::string BashScript(const std::vector<CommandEntry>& commands) {
    // In the script, the locals are declared before _quenzel_cli_path is called because bash
    // scopes dynamically: a called function can set them without leaving variables in the user's
    // shell. The spaces around $files and $prev make whole names match, so --key is not found in
    // --key-file.
    return "# bash completion for quenzel-cli; generated from its command definitions.\n\n" +
           NodeFunction(commands) + R"(
_quenzel_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local cmd subs opts valued files positional skip
    _quenzel_cli_path "${COMP_WORDS[@]:1:COMP_CWORD-1}"
    COMPREPLY=()
    if ((skip)); then
        if [[ " $files " == *" $prev "* ]]; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        fi
    elif [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$opts" -- "$cur")
    elif [[ -n $subs ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$subs" -- "$cur")
    elif ((positional)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
    return 0
}
complete -F _quenzel_cli quenzel-cli
)";
}

}  // namespace quenzel::cli::completion
