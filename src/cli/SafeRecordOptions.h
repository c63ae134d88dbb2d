#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <optional>
#include <string>

#include "cli/SafeSession.h"
#include "safe/SafeRecord.h"

namespace quenzel::cli {

// The text fields of `safe add` and `safe edit`: one option each, named after
// the field in lower case with dashes (--login, --other-info, ...). The
// password has none: it never comes from an argument.
struct RecordOptions {
    std::array<CLI::Option*, 13> given{};
    std::array<std::string, 13> texts;
    bool entryPasswordStdin = false;
};

// withTitle adds --title (edit's new title); add takes the title as its argument.
void AddRecordOptions(CLI::App& command, RecordOptions& options, bool withTitle);

// The given options into fields, in code page 1251, notes with CR LF between
// lines; the refusal's text when a text has a character the code page lacks.
std::optional<std::string> ApplyRecordOptions(const RecordOptions& options, FieldTexts& fields);

// UTF-8 from the command line to code page 1251; nullopt when it cannot be held.
std::optional<std::string> FieldBytes(safe::SafeField field, const std::string& utf8);

}  // namespace quenzel::cli
