#include <strings.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/SafeCommand.h"
#include "cli/SafeSubcommands.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "safe/CreatedTime.h"

namespace quenzel::cli {

namespace {

constexpr const char* kCreatedName = "Created";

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

class ListCommand final : public SafeCommand {
  public:
    explicit ListCommand(CLI::App& safe)
        : SafeCommand(safe, "list", "The titles of the records, one a line, sorted") {}

  private:
    Outcome RunInSafe(SafeSession& session) override {
        for (auto& title : session.Safe().SortedTitles()) {
            std::string utf8 = core::Cp1251ToUtf8(title);
            std::cout << utf8 << "\n";
            core::SecureZeroString(utf8);
            core::SecureZeroString(title);
        }
        return Outcome::Done();
    }
};

class ShowCommand final : public SafeCommand {
  public:
    explicit ShowCommand(CLI::App& safe)
        : SafeCommand(safe, "show", "Every field of a record, or one with --field") {
        Options().add_option("title", title_, "The record's title, exactly")->required();
        std::vector<std::string> names;
        std::string listed;
        for (const auto& info : safe::kSafeFields) {
            names.emplace_back(info.name);
        }
        names.emplace_back(kCreatedName);
        for (const auto& name : names) {
            listed += (listed.empty() ? "" : ", ") + name;
        }
        Options()
            .add_option("--field", field_, "Only this field: " + listed)
            ->check(CLI::IsMember(names, CLI::ignore_case));
    }

  private:
    Outcome RunInSafe(SafeSession& session) override {
        const auto title = core::Utf8ToCp1251(title_);
        FieldTexts fields;
        if (!title || !session.Safe().Show(*title, fields)) {
            return NoRecord(title_);
        }
        if (!field_.empty()) {
            ShowField(fields);
            return Outcome::Done();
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
        return Outcome::Done();
    }

    void ShowField(const FieldTexts& fields) const {
        if (strcasecmp(field_.c_str(), kCreatedName) == 0) {
            std::cout << safe::FormatCreated(fields.Created()) << "\n";
            return;
        }
        std::string text = fields.Text(*safe::FieldByName(field_));
        std::string utf8 = core::Cp1251ToUtf8(text);
        std::cout << utf8 << "\n";
        core::SecureZeroString(utf8);
        core::SecureZeroString(text);
    }

    std::string title_;
    std::string field_;
};

}  // namespace

void AddSafeReadCommands(CLI::App& safe, CommandList& commands) {
    commands.Add<ListCommand>(safe);
    commands.Add<ShowCommand>(safe);
}

}  // namespace quenzel::cli
