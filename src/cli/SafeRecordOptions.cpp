/*
 * Carries record fields from the command line to a FieldTexts. AddRecordOptions binds the options
 * to a RecordOptions, ReadRecordInputs replaces each "-" with a line of input, and
 * ApplyRecordOptions encodes, measures and stores the texts. That order matters: applied before
 * the reading, a "-" would be stored as the field's text. The arrays are indexed by the
 * SafeField's number, and a null entry in given marks a field without an option here.
 */
#include "cli/SafeRecordOptions.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "cli/PasswordInput.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "core/Translate.h"
#include "safe/NoteLineBreaks.h"
#include "safe/SafeCommands.h"

namespace quenzel::cli {

namespace {

using safe::SafeField;

// The value that keeps a field's text off the command line.
constexpr const char* kFromInput = "-";

// "SecretQuestion" -> "--secret-question"; "EMail" is "--email".
std::string OptionName(const safe::SafeFieldInfo& info) {
    // The loop below would make "--e-mail" of it, with a dash before the second capital.
    if (info.field == SafeField::EMail) {
        return "--email";
    }
    std::string name = "--";
    for (const char* c = info.name; *c; ++c) {
        // The first capital gets no further dash, so "OtherInfo" becomes "--other-info". The cast
        // is needed because the character functions are undefined for negative values.
        if (std::isupper(static_cast<unsigned char>(*c)) && c != info.name) {
            name += '-';
        }
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return name;
}

// The field's label as the window shows it, in the user's language, without its colon.
std::string ShownLabel(const safe::SafeFieldInfo& info) {
    std::string label = core::Tr(info.label);
    if (!label.empty() && label.back() == ':') {
        label.pop_back();
    }
    return label;
}

}  // namespace

void AddRecordOptions(CLI::App& command, RecordOptions& options, bool withTitle) {
    for (const auto& info : safe::kSafeFields) {
        const auto index = static_cast<size_t>(info.field);
        // The skipped fields keep a null pointer in given, so later code must test it before
        // calling count().
        if (info.field == SafeField::Password || (info.field == SafeField::Title && !withTitle)) {
            continue;
        }
        const std::string help =
            info.field == SafeField::Title
                ? std::string(core::Tr("A new title for the record"))
                // Translators: %1 is the field's label, as the window shows it ("Login").
                : core::Fill(core::Tr("The record's \"%1\""), {ShownLabel(info)});
        // CLI11 writes into the bound text when it parses, so options must stay at the same
        // address until then.
        options.given[index] = command.add_option(
            OptionName(info), options.texts[index],
            core::Fill(core::Tr("%1; - reads it from standard input or the terminal, off the "
                                "command line (after the safe's password, lines are read in the "
                                "order of the options that ask for them)"),
                       {help}));
    }
    // Kept so that a command can pass it to ReadRecordInputs, which looks up its place among the
    // other options.
    options.entryPasswordOption = command.add_flag(
        "--entry-password-stdin", options.entryPasswordStdin,
        core::Tr(
            "Read the record's password from a line of standard input (after the safe's own "
            "password when --password-stdin gives that too, and in the order of the options with "
            "the - fields)"));
    command.add_flag(
        "--empty-entry-password", options.emptyEntryPassword,
        core::Tr("With --entry-password-stdin, an empty line is an empty password (else "
                 "it is refused)"));
}

// The texts may be secrets read from input, and std::string does not clear its memory when freed.
RecordOptions::~RecordOptions() {
    for (auto& text : texts) {
        core::SecureZeroString(text);
    }
}

void ReadRecordInputs(const CLI::App& command, RecordOptions& options,
                      const CLI::Option* passwordOption,
                      const std::function<void()>& readPassword) {
    const auto& given = command.parse_order();
    // The place of the option's first use on the command line; -1, for one that was not used,
    // sorts before all of them.
    auto position = [&given](const CLI::Option* option) -> std::ptrdiff_t {
        const auto at = std::find(given.begin(), given.end(), option);
        return at == given.end() ? -1 : at - given.begin();
    };
    // The reads are collected first and run later, since the table's order of fields need not be
    // the user's.
    std::vector<std::pair<std::ptrdiff_t, std::function<void()>>> reads;
    if (readPassword) {
        reads.emplace_back(passwordOption ? position(passwordOption) : -1, readPassword);
    }
    for (const auto& info : safe::kSafeFields) {
        const auto index = static_cast<size_t>(info.field);
        if (!options.given[index] || options.given[index]->count() == 0 ||
            options.texts[index] != kFromInput) {
            continue;
        }
        // info may be captured by reference because it refers to an entry of the table, not to a
        // variable of the loop.
        reads.emplace_back(position(options.given[index]), [&options, &info, index] {
            std::string text = ObtainSecretLine(ShownLabel(info));
            core::SecureZeroString(options.texts[index]);
            options.texts[index] = std::move(text);
        });
    }
    // With "--login - --entry-password-stdin --email -" the lines go to the login, the password
    // and the e-mail, although the password entered the list first.
    std::stable_sort(reads.begin(), reads.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& read : reads) {
        read.second();
    }
}

std::optional<std::string> RefuseTooLong(SafeField field, const std::string& bytes) {
    const auto& info = safe::FieldInfo(field);
    // The limit depends on how the field is stored: its own size when zero-terminated, else the
    // common maximum of short texts. A text of exactly the limit passes.
    const std::size_t limit = info.zeroTerminated ? info.size : safe::kShortTextMax;
    if (bytes.size() <= limit) {
        return std::nullopt;
    }
    // Translators: %1 is the field's label ("Login"); %2 and %3 are numbers of bytes.
    return "quenzel-cli: " +
           core::Fill(core::Tr("\"%1\" is too long (%2 bytes; it holds %3)"),
                      {ShownLabel(info), std::to_string(bytes.size()), std::to_string(limit)});
}

std::optional<std::string> FieldBytes(SafeField field, const std::string& utf8) {
    // Notes get their CR LF before encoding, so the length check counts the added bytes: "a\nb" is
    // measured as 4 bytes, not 3.
    const bool note = field == SafeField::OtherInfo || field == SafeField::Description;
    return core::Utf8ToCp1251(note ? safe::WithCrLf(utf8) : utf8);
}

std::optional<std::string> ApplyRecordOptions(const RecordOptions& options, FieldTexts& fields) {
    for (const auto& info : safe::kSafeFields) {
        const auto index = static_cast<size_t>(info.field);
        // A field that was not given keeps its text, while one given as an empty text is emptied.
        if (!options.given[index] || options.given[index]->count() == 0) {
            continue;
        }
        const auto bytes = FieldBytes(info.field, options.texts[index]);
        if (!bytes) {
            return safe::UnencodableNotice(info.field).text;
        }
        // Fields stored before a refusal stay in fields, so the caller must then drop it, as edit
        // does.
        if (auto refused = RefuseTooLong(info.field, *bytes)) {
            return refused;
        }
        fields.SetText(info.field, *bytes);
    }
    return std::nullopt;
}

}  // namespace quenzel::cli
