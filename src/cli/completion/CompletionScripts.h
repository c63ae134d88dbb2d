#pragma once

#include <string>
#include <vector>

#include "cli/completion/CompletionModel.h"

namespace quenzel::cli::completion {

// Scripts that complete quenzel-cli's sub-commands, options and file arguments,
// each in the form its shell loads from its vendor folder.
std::string BashScript(const std::vector<CommandEntry>& commands);
std::string ZshScript(const std::vector<CommandEntry>& commands);
std::string FishScript(const std::vector<CommandEntry>& commands);

// text inside single quotes of a POSIX shell.
std::string ShellQuoted(const std::string& text);
// The first line of a description, short enough for a completion menu.
std::string MenuLine(const std::string& description);
// The shell functions bash and zsh share: _quenzel_cli_node sets subs, opts,
// valued, files and positional for a command path; _quenzel_cli_path finds the
// path (cmd) from the words typed, and whether the next word is a value (skip).
std::string NodeFunction(const std::vector<CommandEntry>& commands);

}  // namespace quenzel::cli::completion
