#include <strings.h>

#include <array>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/PasswordInput.h"
#include "cli/SafeSession.h"
#include "cli/SafeSubcommands.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "safe/CreatedTime.h"
#include "safe/SafeRecords.h"

namespace quenzel::cli {

namespace {

constexpr const char* kCreatedName = "Created";

struct ReadOptions : SafeOptions {
    std::string field;
};

// Continuation lines of a note are indented, so that every field starts a line
// with its label.
std::string Indented(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size() * 3);  // never regrown, so no copy of a note is left behind
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
                ++i;
            }
            out += "\n  ";
        } else {
            out += c;
        }
    }
    return out;
}

int RunList(const SafeOptions& options) {
    SafeSession session;
    if (auto refused = session.Open(options)) {
        return *refused;
    }
    for (auto& title : safe::SortedTitles()) {
        std::string utf8 = core::Cp1251ToUtf8(title);
        std::cout << utf8 << "\n";
        core::SecureZeroString(utf8);
        core::SecureZeroString(title);
    }
    return kExitDone;
}

int RunShow(const ReadOptions& options) {
    SafeSession session;
    if (auto refused = session.Open(options)) {
        return *refused;
    }
    const auto title = core::Utf8ToCp1251(options.title);
    if (!title || !safe::FindRecord(*title)) {
        std::cerr << "quenzel-cli: no record has the title \"" << options.title << "\"\n";
        return kExitError;
    }
    FieldTexts fields;
    safe::ShowRecord(*title, fields);
    if (!options.field.empty()) {
        if (strcasecmp(options.field.c_str(), kCreatedName) == 0) {
            std::cout << safe::FormatCreated(fields.Created()) << "\n";
        } else {
            std::string text = fields.Text(*safe::FieldByName(options.field));
            std::string utf8 = core::Cp1251ToUtf8(text);
            std::cout << utf8 << "\n";
            core::SecureZeroString(utf8);
            core::SecureZeroString(text);
        }
        return kExitDone;
    }
    for (const auto& info : safe::kSafeFields) {
        std::string bytes = fields.Text(info.field);
        std::string text = core::Cp1251ToUtf8(bytes);
        std::string shown = Indented(text);
        std::cout << info.label << " " << shown << "\n";
        core::SecureZeroString(shown);
        core::SecureZeroString(text);
        core::SecureZeroString(bytes);
    }
    std::cout << "Created: " << safe::FormatCreated(fields.Created()) << "\n";
    return kExitDone;
}

}  // namespace

CLI::App* AddSafeCommand(CLI::App& app, Action& action) {
    static ReadOptions options;
    auto* safe = app.add_subcommand("safe", "Read and edit the password safe");
    safe->require_subcommand(1);

    auto* list = safe->add_subcommand("list", "The titles of the records, one a line, sorted");
    AddSafeOptions(*list, options);
    list->callback([&action] { action = [] { return RunList(options); }; });

    auto* show = safe->add_subcommand("show", "Every field of a record, or one with --field");
    AddSafeOptions(*show, options);
    show->add_option("title", options.title, "The record's title, exactly")->required();
    std::vector<std::string> names;
    std::string listed;
    for (const auto& info : safe::kSafeFields) {
        names.emplace_back(info.name);
    }
    names.emplace_back(kCreatedName);
    for (const auto& name : names) {
        listed += (listed.empty() ? "" : ", ") + name;
    }
    show->add_option("--field", options.field, "Only this field: " + listed)
        ->check(CLI::IsMember(names, CLI::ignore_case));
    show->callback([&action] { action = [] { return RunShow(options); }; });

    AddSafeAddCommand(*safe, action);
    AddSafeEditCommand(*safe, action);
    AddSafeRemoveCommand(*safe, action);
    AddSafePackCommand(*safe, action);
    AddSafePasswdCommand(*safe, action);
    AddSafeTransferCommands(*safe, action);
    return safe;
}

}  // namespace quenzel::cli
