#include <strings.h>

#include <array>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "cli/CliFeedback.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/PasswordInput.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "encipher/CurrentKey.h"
#include "platform/AppFolders.h"
#include "safe/CreatedTime.h"
#include "safe/SafeContainer.h"
#include "safe/SafeRecords.h"

namespace quenzel::cli {

namespace {

constexpr const char* kCreatedName = "Created";

struct SafeOptions {
    std::string safePath;
    PasswordOptions password;
    std::string title;
    std::string field;
};

// Forgets the key and the records whichever way the command ends.
struct SafeSession {
    ~SafeSession() {
        safe::ClearSafe();
        encipher::ResetCurrentKey();
    }
};

// The page's controls as the command line sees them: texts kept to be printed.
class PrintedFields : public safe::RecordFields {
  public:
    ~PrintedFields() override {
        for (auto& [field, text] : texts_) {
            core::SecureZero(text.data(), text.size());
        }
    }
    std::string Text(safe::SafeField field) const override { return texts_.at(field); }
    void SetText(safe::SafeField field, const std::string& text) override { texts_[field] = text; }
    double Created() const override { return created_; }
    void SetCreated(double created) override { created_ = created; }

  private:
    std::map<safe::SafeField, std::string> texts_;
    double created_ = 0;
};

// Continuation lines of a note are indented, so that every field starts a line
// with its label.
std::string Indented(const std::string& utf8) {
    std::string out;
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

// Sets the password and loads the safe; the exit code when that ends the command.
std::optional<int> OpenSafe(const SafeOptions& options) {
    std::string password = ObtainPassword(options.password, false);
    encipher::DeriveCurrentKey(password);
    core::SecureZero(password.data(), password.size());
    const std::string path =
        options.safePath.empty() ? platform::AppFolder() + "safe.pak" : options.safePath;
    if (!safe::SafeTagMatches(path)) {
        std::cerr << "Password is incorrect or container broken.\n";
        return kExitWrongPassword;
    }
    CliFeedback feedback;
    safe::LoadSafe(path, feedback);
    return std::nullopt;
}

int RunList(const SafeOptions& options) {
    SafeSession session;
    if (auto refused = OpenSafe(options)) {
        return *refused;
    }
    for (const auto& title : safe::SortedTitles()) {
        std::cout << core::Cp1251ToUtf8(title) << "\n";
    }
    return kExitDone;
}

int RunShow(const SafeOptions& options) {
    SafeSession session;
    if (auto refused = OpenSafe(options)) {
        return *refused;
    }
    const auto title = core::Utf8ToCp1251(options.title);
    if (!title || !safe::FindRecord(*title)) {
        std::cerr << "quenzel-cli: no record has the title \"" << options.title << "\"\n";
        return kExitError;
    }
    PrintedFields fields;
    safe::ShowRecord(*title, fields);
    if (!options.field.empty()) {
        if (strcasecmp(options.field.c_str(), kCreatedName) == 0) {
            std::cout << safe::FormatCreated(fields.Created()) << "\n";
        } else {
            std::cout << core::Cp1251ToUtf8(fields.Text(*safe::FieldByName(options.field))) << "\n";
        }
        return kExitDone;
    }
    for (const auto& info : safe::kSafeFields) {
        std::string text = core::Cp1251ToUtf8(fields.Text(info.field));
        std::cout << info.label << " " << Indented(text) << "\n";
        core::SecureZero(text.data(), text.size());
    }
    std::cout << "Created: " << safe::FormatCreated(fields.Created()) << "\n";
    return kExitDone;
}

void AddSafeOptions(CLI::App& command, SafeOptions& options) {
    command.add_option("--safe", options.safePath,
                       "The container to read (default: safe.pak in the app folder)");
    auto* keyFile = command.add_option("--key-file", options.password.keyFile,
                                       "Take the password from this file (its whole content)");
    auto* fromStdin = command.add_flag("--password-stdin", options.password.fromStdin,
                                       "Read the password from the first line of standard input");
    keyFile->excludes(fromStdin);
}

}  // namespace

CLI::App* AddSafeCommand(CLI::App& app, Action& action) {
    static SafeOptions options;
    auto* safe = app.add_subcommand("safe", "Read the password safe; changes nothing");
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
    return safe;
}

}  // namespace quenzel::cli
