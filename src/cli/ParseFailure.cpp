#include "cli/ParseFailure.h"

#include <regex>
#include <vector>

#include "cli/HelpFormatter.h"
#include "core/Translate.h"

namespace quenzel::cli {

namespace {

// Translators: "--length: 1 required INT missing": %2 values of the type %3 are missing.
constexpr const char* kMissingValues = core::TrLater("%1: %2 required %3 missing");

// CLI11's messages as it builds them, %1 ... standing for the names and values it
// puts in. The more particular come first.
constexpr const char* kMessages[] = {
    core::TrLater("A subcommand is required"),
    // Translators: "--length: At Most 1 required but received 2": the option was given twice.
    core::TrLater("%1: At Most %2 required but received %3"),
    core::TrLater("%1: At least %2 required but received %3"),
    // Translators: %1 is a count, %2 an option or an argument, %3 how many were given.
    core::TrLater("Expected exactly %1 arguments to %2, got %3"),
    core::TrLater("Expected at least %1 arguments to %2, got %3"),
    core::TrLater("%1 was given a disallowed flag override"),
    // Translators: %1 is an option (--key-file) or an argument (paths).
    core::TrLater("%1 is required"),
    // Translators: "--with-passwords requires --json".
    core::TrLater("%1 requires %2"),
    // Translators: "--key-file excludes --password-stdin".
    core::TrLater("%1 excludes %2"),
    core::TrLater("The following argument was not expected: %1"),
    core::TrLater("The following arguments were not expected: %1"),
    // Translators: "--jobs: Value 0 not in range 1 to 1024".
    core::TrLater("%1: Value %2 not in range %3 to %4"),
    // Translators: "--sets: foo not in {latin-upper,common}"; %3 lists the values taken.
    core::TrLater("%1: %2 not in {%3}"),
    kMissingValues,
    core::TrLater("Could not convert: %1 = %2"),
    core::TrLater("%1: too many inputs for a flag"),
    core::TrLater("%1: Should be true/false or a number"),
    core::TrLater("The value %1 is not an allowed value for %2"),
};

// The pattern that matches what the message becomes, each %N a group.
std::regex PatternOf(const std::string& message) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    static const std::regex placeholder(R"(%[1-9])");
    const std::string literal = std::regex_replace(message, special, R"(\$&)");
    return std::regex(std::regex_replace(literal, placeholder, "(.*)"));
}

std::string Translated(const std::string& why) {
    for (const char* message : kMessages) {
        std::smatch parts;
        if (!std::regex_match(why, parts, PatternOf(message))) {
            continue;
        }
        std::vector<std::string> values;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            // A type name is CLI11's; a value is the user's, shown as typed.
            values.push_back(message == kMissingValues && i == 3 ? TranslateTypeNames(parts[i])
                                                                 : parts[i].str());
        }
        const char* shown = core::Tr(message);
        switch (values.size()) {
            case 0:
                return shown;
            case 1:
                return core::Fill(shown, {values[0]});
            case 2:
                return core::Fill(shown, {values[0], values[1]});
            case 3:
                return core::Fill(shown, {values[0], values[1], values[2]});
            default:
                return core::Fill(shown, {values[0], values[1], values[2], values[3]});
        }
    }
    return why;  // the commands' own checks say why in the user's language already
}

}  // namespace

std::string ParseFailureMessage(const CLI::App* app, const CLI::Error& error) {
    // Translators: a refused command line: %1 is the kind of error (CLI11's name
    // for it, such as RequiredError) or the command, %2 why.
    return core::Fill(core::Tr("ERROR: %1: %2"), {error.get_name(), Translated(error.what())}) +
           "\n" + app->help();
}

}  // namespace quenzel::cli
