#include "cli/SafeRecordOptions.h"

#include <cctype>

#include "core/TextCodec.h"
#include "safe/SafeCommands.h"

namespace quenzel::cli {

namespace {

using safe::SafeField;

// "SecretQuestion" -> "--secret-question"; "EMail" is "--email".
std::string OptionName(const safe::SafeFieldInfo& info) {
    if (info.field == SafeField::EMail) {
        return "--email";
    }
    std::string name = "--";
    for (const char* c = info.name; *c; ++c) {
        if (std::isupper(static_cast<unsigned char>(*c)) && c != info.name) {
            name += '-';
        }
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return name;
}

// The window's notes deliver CR LF between lines; so does the command line.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    return out;
}

}  // namespace

void AddRecordOptions(CLI::App& command, RecordOptions& options, bool withTitle) {
    for (const auto& info : safe::kSafeFields) {
        const auto index = static_cast<size_t>(info.field);
        if (info.field == SafeField::Password || (info.field == SafeField::Title && !withTitle)) {
            continue;
        }
        std::string label = info.label;
        label.pop_back();  // the colon
        const std::string help = info.field == SafeField::Title
                                     ? std::string("A new title for the record")
                                     : "The record's \"" + label + "\"";
        options.given[index] = command.add_option(OptionName(info), options.texts[index], help);
    }
    command.add_flag("--entry-password-stdin", options.entryPasswordStdin,
                     "Read the record's password from the next line of standard input (after "
                     "the safe's own password when --password-stdin gives that too)");
}

std::optional<std::string> FieldBytes(SafeField field, const std::string& utf8) {
    const bool note = field == SafeField::OtherInfo || field == SafeField::Description;
    return core::Utf8ToCp1251(note ? WithCrLf(utf8) : utf8);
}

std::optional<std::string> ApplyRecordOptions(const RecordOptions& options, FieldTexts& fields) {
    for (const auto& info : safe::kSafeFields) {
        const auto index = static_cast<size_t>(info.field);
        if (!options.given[index] || options.given[index]->count() == 0) {
            continue;
        }
        const auto bytes = FieldBytes(info.field, options.texts[index]);
        if (!bytes) {
            return safe::UnencodableNotice(info.field).text;
        }
        fields.SetText(info.field, *bytes);
    }
    return std::nullopt;
}

}  // namespace quenzel::cli
