/*
 * Flattens the tree of CLI11 commands into a list of entries for the completion scripts, and joins
 * option names into space-separated words for them. Describe does the walk, calling itself for
 * each sub-command with a longer path. The remaining functions only read the finished entries.
 */
#include "cli/completion/CompletionModel.h"

namespace quenzel::cli::completion {

namespace {

// Arguments declared with the type name FILE or PATH are completed as files.
bool NamesFile(const CLI::Option& option) {
    // Only the start is compared, since CLI11 appends the descriptions of an option's checks to
    // its type name.
    const std::string type = option.get_type_name();
    return type.rfind("FILE", 0) == 0 || type.rfind("PATH", 0) == 0;
}

void Describe(const CLI::App& app, const std::string& path, std::vector<CommandEntry>& out) {
    CommandEntry entry;
    entry.path = path;
    entry.name = app.get_name();
    entry.description = app.get_description();
    for (const CLI::Option* option : app.get_options()) {
        // CLI11 lets one option have both a positional and a dashed form; such an option is listed
        // with the dashed ones.
        if (option->get_positional() && !option->nonpositional()) {
            // One positional that names files is enough to offer files for the whole command.
            entry.positionalFiles = entry.positionalFiles || NamesFile(*option);
            continue;
        }
        OptionEntry described;
        for (const auto& name : option->get_lnames()) {
            described.names.push_back("--" + name);
        }
        for (const auto& name : option->get_snames()) {
            described.names.push_back("-" + name);
        }
        described.description = option->get_description();
        described.takesValue = option->get_expected_max() > 0 && option->get_type_size_max() > 0;
        described.takesFile = described.takesValue && NamesFile(*option);
        entry.options.push_back(std::move(described));
    }
    // The filter that accepts everything matters: without a filter CLI11 returns only the
    // sub-commands that were parsed, not those declared.
    const auto subcommands = app.get_subcommands([](const CLI::App*) { return true; });
    for (const CLI::App* sub : subcommands) {
        entry.subcommands.push_back(sub->get_name());
    }
    // Added before the recursion, which puts parents ahead of their children. The entry is moved
    // away here, so the loop below uses subcommands. From the root's path "" come "safe" and then
    // "safe add".
    out.push_back(std::move(entry));
    for (const CLI::App* sub : subcommands) {
        Describe(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), out);
    }
}

}  // namespace

std::vector<CommandEntry> DescribeCommands(const CLI::App& app) {
    std::vector<CommandEntry> commands;
    Describe(app, "", commands);
    return commands;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string joined;
    for (const auto& word : words) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

std::string OptionNames(const CommandEntry& command) {
    std::vector<std::string> names;
    for (const auto& option : command.options) {
        names.insert(names.end(), option.names.begin(), option.names.end());
    }
    return Joined(names);
}

std::string NamesTakingValues(const CommandEntry& command, bool filesOnly) {
    std::vector<std::string> names;
    for (const auto& option : command.options) {
        // An option such as --output with type FILE is listed either way, --jobs only when
        // filesOnly is false, and a flag such as --force in neither case.
        if (option.takesValue && (option.takesFile || !filesOnly)) {
            names.insert(names.end(), option.names.begin(), option.names.end());
        }
    }
    return Joined(names);
}

}  // namespace quenzel::cli::completion
