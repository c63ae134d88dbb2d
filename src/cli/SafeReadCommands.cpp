/*
 * Prints records without changing the safe: the sorted titles, or the fields of one record. Both
 * commands have two ways out. With --json they build a document that WriteJson prints and zeroes;
 * otherwise each text is turned from code page 1251 into UTF-8, has its control characters
 * escaped, is printed, and every string used on the way is zeroed. Neither command calls Save.
 */
#include <strings.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/SafeCommand.h"
#include "cli/SafeJson.h"
#include "cli/SafeSubcommands.h"
#include "core/EscapeControls.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "core/Translate.h"
#include "safe/CreatedTime.h"
#include "safe/RecordOrder.h"

namespace quenzel::cli {

namespace {

// The creation time is not in the field table, so the commands add its name to the choices and
// handle it apart.
constexpr const char* kCreatedName = "Created";

// Each line of a field with its control characters escaped, so that a title or
// a note never drives the terminal. Line breaks (CR LF, CR or LF) become
// separator; without one they stay as stored (`--field` gives the note as it is).
std::string ShownLines(const std::string& utf8, const char* separator = nullptr) {
    std::string out;
    // Ten bytes of text reserve 76. The factor also covers a separator such as "\n  ", which puts
    // three bytes in place of a one-byte break.
    out.reserve(utf8.size() * 6 + 16);  // never regrown, so no copy of a note is left behind
    std::size_t start = 0;
    // Runs one step past the last byte, so that the last line, which has no break after it, is
    // written too. With "a\r\nb" and the separator "\n  ", i = 1 writes "a" and the separator and
    // sets start to 3; i = 4 writes "b" and ends the loop.
    for (std::size_t i = 0; i <= utf8.size(); ++i) {
        if (i < utf8.size() && utf8[i] != '\r' && utf8[i] != '\n') {
            continue;
        }
        std::string line = core::EscapeControls(std::string_view(utf8).substr(start, i - start));
        out += line;
        core::SecureZeroString(line);
        if (i == utf8.size()) {
            break;
        }
        const std::size_t breakStart = i;
        // CR LF is one break; counted as two it would give an extra empty line.
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
            ++i;
        }
        if (separator) {
            out += separator;
        } else {
            // Copies the break itself, two bytes for CR LF and one otherwise.
            out.append(utf8, breakStart, i + 1 - breakStart);
        }
        start = i + 1;
    }
    return out;
}

class ListCommand final : public SafeCommand {
  public:
    explicit ListCommand(CLI::App& safe)
        : SafeCommand(safe, "list", core::Tr("The titles of the records, one a line, sorted")) {
        Options().add_flag(
            "--json", json_,
            core::Tr("Every record instead, as a JSON array in the list's order, each field "
                     "named as the export's column; no passwords"));
    }

  private:
    // A reading command needs no exclusive hold on the safe: SafeSession::Open takes LockToRead
    // when told that it only reads.
    bool ReadsOnly() const override { return true; }

    Outcome RunInSafe(SafeSession& session) override {
        if (json_) {
            const auto& records = session.Safe().Records();
            // The slots carry the sorted order; the records themselves are not moved.
            Json document = RecordsJson(records, safe::SortedSlots(records));
            WriteJson(document);
            return Outcome::Done();
        }
        // Taken by reference, so that the zeroing below reaches the string in the list and not a
        // copy of it.
        for (auto& title : session.Safe().SortedTitles()) {
            std::string utf8 = core::Cp1251ToUtf8(title);
            std::string shown = core::EscapeControls(utf8);
            std::cout << shown << "\n";
            core::SecureZeroString(shown);
            core::SecureZeroString(utf8);
            core::SecureZeroString(title);
        }
        return Outcome::Done();
    }

    bool json_ = false;
};

class ShowCommand final : public SafeCommand {
  public:
    explicit ShowCommand(CLI::App& safe)
        : SafeCommand(safe, "show", core::Tr("Every field of a record, or one with --field")) {
        Options().add_option("title", title_, core::Tr("The record's title, exactly"))->required();
        // One list serves both the help text and the check, so the two cannot drift apart.
        std::vector<std::string> names;
        std::string listed;
        for (const auto& info : safe::kSafeFields) {
            names.emplace_back(info.name);
        }
        names.emplace_back(kCreatedName);
        for (const auto& name : names) {
            listed += (listed.empty() ? "" : ", ") + name;
        }
        // Any letter case passes the check, which is why ShowField compares with strcasecmp.
        Options()
            .add_option("--field", field_, core::Fill(core::Tr("Only this field: %1"), {listed}))
            ->check(CLI::IsMember(names, CLI::ignore_case));
        auto* json =
            Options().add_flag("--json", json_,
                               core::Tr("The record as a JSON object, each field named as the "
                                        "export's column; the password only with --with-passwords "
                                        "or --field Password"));
        // CLI11 rejects --with-passwords when --json is absent.
        Options()
            .add_flag(
                "--with-passwords", withPasswords_,
                core::Tr(
                    "With --json, the password and the secret question's answer too, in the clear"))
            ->needs(json);
    }

  private:
    bool ReadsOnly() const override { return true; }

    Outcome RunInSafe(SafeSession& session) override {
        // A title that code page 1251 cannot express matches no record, so it gets the same answer
        // as one that is not found.
        const auto title = core::Utf8ToCp1251(title_);
        const auto slot = title ? session.Safe().Find(*title) : std::nullopt;
        if (!slot) {
            return NoRecord(title_);
        }
        if (json_) {
            const safe::HeldRecord record = session.Safe().Records()[*slot];
            // Naming a field is consent enough: RecordColumnJson gives the password for --field
            // Password without looking at withPasswords_.
            Json document = field_.empty() ? RecordJson(record, withPasswords_)
                                           : RecordColumnJson(record, field_);
            WriteJson(document);
            return Outcome::Done();
        }
        FieldTexts fields;
        session.Safe().Show(*title, fields);
        if (!field_.empty()) {
            ShowField(fields);
            return Outcome::Done();
        }
        for (const auto& info : safe::kSafeFields) {
            std::string bytes = fields.Text(info.field);
            std::string text = core::Cp1251ToUtf8(bytes);
            // Further lines of a note are indented by two spaces, which sets them apart from the
            // labels.
            std::string shown = ShownLines(text, "\n  ");
            std::cout << core::Tr(info.label) << " " << shown << "\n";
            core::SecureZeroString(shown);
            core::SecureZeroString(text);
            core::SecureZeroString(bytes);
        }
        std::cout << core::Tr("Created:") << " " << safe::FormatCreated(fields.Created()) << "\n";
        return Outcome::Done();
    }

    void ShowField(const FieldTexts& fields) const {
        if (strcasecmp(field_.c_str(), kCreatedName) == 0) {
            std::cout << safe::FormatCreated(fields.Created()) << "\n";
            return;
        }
        // The optional must hold a value here: the option's check admits only the table's names
        // and Created, which has returned above. FieldByName therefore has to accept every letter
        // case that the check does.
        std::string text = fields.Text(*safe::FieldByName(field_));
        std::string utf8 = core::Cp1251ToUtf8(text);
        std::string shown = ShownLines(utf8);
        std::cout << shown << "\n";
        core::SecureZeroString(shown);
        core::SecureZeroString(utf8);
        core::SecureZeroString(text);
    }

    std::string title_;
    std::string field_;
    bool json_ = false;
    bool withPasswords_ = false;
};

}  // namespace

void AddSafeReadCommands(CLI::App& safe, CommandList& commands) {
    commands.Add<ListCommand>(safe);
    commands.Add<ShowCommand>(safe);
}

}  // namespace quenzel::cli
