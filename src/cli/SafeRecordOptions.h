#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "cli/SafeSession.h"
#include "safe/SafeRecord.h"

namespace quenzel::cli {

// The text fields of `safe add` and `safe edit`: one option each, named after
// the field in lower case with dashes (--login, --other-info, ...). The
// password has none: it never comes from an argument.
struct RecordOptions {
    ~RecordOptions();
    std::array<CLI::Option*, 13> given{};
    std::array<std::string, 13> texts;
    bool entryPasswordStdin = false;
    CLI::Option* entryPasswordOption = nullptr;  // --entry-password-stdin
    bool emptyEntryPassword = false;             // an empty line on stdin is meant
};

// withTitle adds --title (edit's new title); add takes the title as its argument.
void AddRecordOptions(CLI::App& command, RecordOptions& options, bool withTitle);

// The record's password, through readPassword when the command takes one
// (passwordOption: the option that asked for it; none means first), and every
// text given as "-", read from standard input (one line each) or asked on the
// terminal, in the order their options stand on the command line, after the
// safe's own password: secrets stay off the command line, where every user
// sees them, and each line goes where the user put it.
void ReadRecordInputs(const CLI::App& command, RecordOptions& options,
                      const CLI::Option* passwordOption, const std::function<void()>& readPassword);

// The given options into fields, in code page 1251, notes with CR LF between
// lines; the refusal's text when a text has a character the code page lacks.
std::optional<std::string> ApplyRecordOptions(const RecordOptions& options, FieldTexts& fields);

// Why bytes cannot be the field's: longer than the safe holds, named with its
// limit (as import says it), since nothing is ever cut.
std::optional<std::string> RefuseTooLong(safe::SafeField field, const std::string& bytes);

// UTF-8 from the command line to code page 1251; nullopt when it cannot be held.
std::optional<std::string> FieldBytes(safe::SafeField field, const std::string& utf8);

}  // namespace quenzel::cli
