#include "cli/HelpFormatter.h"

#include <array>
#include <cctype>
#include <regex>
#include <sstream>
#include <string_view>

#include "core/Translate.h"

namespace quenzel::cli {

namespace {

// The group headings CLI11 names itself.
constexpr const char* kOptionsGroup = core::TrLater("Options");
constexpr const char* kSubcommandsGroup = core::TrLater("Subcommands");

// The type names of the options' values, as CLI11 and the commands spell them.
// Translators: the kinds of value an option takes, shown in capitals after the
// option in --help ("--key-file FILE"): keep them in capitals.
constexpr std::array kTypeWords = {
    core::TrLater("TEXT"), core::TrLater("INT"),  core::TrLater("FLOAT"),  core::TrLater("FILE"),
    core::TrLater("PATH"), core::TrLater("DAYS"), core::TrLater("SECONDS")};

const char* TranslatedGroup(const std::string& group) {
    for (const char* known : {kOptionsGroup, kSubcommandsGroup}) {
        if (group == known) {
            return core::Tr(known);
        }
    }
    return nullptr;
}

// Characters, not bytes: a translated name must not push its description out of line.
std::size_t Width(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text) {
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return width;
}

}  // namespace

std::string TranslateTypeNames(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!std::isalpha(static_cast<unsigned char>(text[i]))) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        const std::string_view word(text.data() + i, end - i);
        const char* shown = nullptr;
        for (const char* type : kTypeWords) {
            if (word == type) {
                shown = core::Tr(type);
            }
        }
        out += shown ? std::string_view(shown) : word;
        i = end;
    }
    // A range check's description: "INT in [1 - 1024]".
    static const std::regex range(R"( in \[([^\]]*)\])");
    std::string result;
    std::sregex_iterator it(out.begin(), out.end(), range);
    std::size_t last = 0;
    for (const std::sregex_iterator end; it != end; ++it) {
        result.append(out, last, static_cast<std::size_t>(it->position()) - last);
        // Translators: a range of values after a type name, as in "INT in [1 - 1024]".
        result += core::Fill(core::Tr(" in [%1]"), {(*it)[1].str()});
        last = static_cast<std::size_t>(it->position() + it->length());
    }
    result.append(out, last);
    return result;
}

HelpFormatter::HelpFormatter() {
    // Translators: the words of --help: "Usage: quenzel-cli [OPTIONS] SUBCOMMAND".
    label("Usage", core::Tr("Usage"));
    label("OPTIONS", core::Tr("OPTIONS"));
    label("SUBCOMMAND", core::Tr("SUBCOMMAND"));
    label("SUBCOMMANDS", core::Tr("SUBCOMMANDS"));
    // Translators: the heading of the arguments that are not options (file names, a title).
    label("Positionals", core::Tr("Positionals"));
    // Translators: after an argument that must be given, in --help.
    label("REQUIRED", core::Tr("REQUIRED"));
    // Translators: "--key-file FILE Excludes: --password-stdin" in --help.
    label("Excludes", core::Tr("Excludes"));
    // Translators: "--with-passwords Needs: --json" in --help.
    label("Needs", core::Tr("Needs"));
}

std::string HelpFormatter::make_group(std::string group, bool is_positional,
                                      std::vector<const CLI::Option*> opts) const {
    if (const char* shown = TranslatedGroup(group)) {
        group = shown;
    }
    return CLI::Formatter::make_group(std::move(group), is_positional, std::move(opts));
}

std::string HelpFormatter::make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const {
    std::string text = CLI::Formatter::make_subcommands(app, mode);
    const std::string heading = std::string("\n") + kSubcommandsGroup + ":\n";
    if (text.starts_with(heading)) {
        text.replace(0, heading.size(), std::string("\n") + core::Tr(kSubcommandsGroup) + ":\n");
    }
    return text;
}

std::string HelpFormatter::make_expanded(const CLI::App* sub) const {
    std::istringstream lines(CLI::Formatter::make_expanded(sub));
    const std::string positionals = "  " + get_label("Positionals") + ":";
    const std::string options = std::string("  ") + core::Tr(kOptionsGroup) + ":";
    // A blank line first, or help2man runs the heading into the line above.
    std::string text = "\n";
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (first) {
            text += line + ":\n";
            first = false;
        } else if (line != positionals && line != options) {
            // Those headings would run into the description; a leading "-" tells options apart.
            text += line + "\n";
        }
    }
    return text;
}

std::string HelpFormatter::make_option(const CLI::Option* opt, bool is_positional) const {
    // CLI::detail::format_help, counting characters.
    const std::string name = "  " + make_option_name(opt, is_positional) + make_option_opts(opt);
    const std::string description = make_option_desc(opt);
    const std::string indent(column_width_, ' ');
    std::string out = name;
    if (!description.empty()) {
        const std::size_t width = Width(name);
        out += width >= column_width_ ? "\n" + indent : std::string(column_width_ - width, ' ');
        for (const char c : description) {
            out += c;
            if (c == '\n') {
                out += indent;
            }
        }
    } else if (Width(name) < column_width_) {
        out += std::string(column_width_ - Width(name), ' ');
    }
    return out + "\n";
}

std::string HelpFormatter::make_option_opts(const CLI::Option* opt) const {
    return TranslateTypeNames(CLI::Formatter::make_option_opts(opt));
}

}  // namespace quenzel::cli
