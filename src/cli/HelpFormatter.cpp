#include "cli/HelpFormatter.h"

#include <sstream>

namespace quenzel::cli {

std::string HelpFormatter::make_expanded(const CLI::App* sub) const {
    std::istringstream lines(CLI::Formatter::make_expanded(sub));
    // A blank line first, or help2man runs the heading into the line above.
    std::string text = "\n";
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (first) {
            text += line + ":\n";
            first = false;
        } else if (line != "  Positionals:" && line != "  Options:") {
            // Those headings would run into the description; a leading "-" tells options apart.
            text += line + "\n";
        }
    }
    return text;
}

}  // namespace quenzel::cli
