#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace quenzel::cli {

// --help-all laid out so that help2man makes each sub-command a sub-section of
// the manual page: "name:" over an indented description, then its arguments.
class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_expanded(const CLI::App* sub) const override;
};

}  // namespace quenzel::cli
