#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace quenzel::cli {

// --help in the user's language: CLI11's own words (Usage, Options, REQUIRED,
// the type names) translated, the columns counted in characters rather than
// bytes. --help-all is laid out so that help2man makes each sub-command a
// sub-section of the manual page: "name:" over an indented description, then
// its arguments.
class HelpFormatter : public CLI::Formatter {
  public:
    HelpFormatter();

    std::string make_group(std::string group, bool is_positional,
                           std::vector<const CLI::Option*> opts) const override;
    std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;
    std::string make_expanded(const CLI::App* sub) const override;
    std::string make_option(const CLI::Option* opt, bool is_positional) const override;
    std::string make_option_opts(const CLI::Option* opt) const override;
};

// The type names in text ("INT:INT in [1 - 1024]") in the user's language; set
// members, option names and defaults are left as they are.
std::string TranslateTypeNames(const std::string& text);

}  // namespace quenzel::cli
