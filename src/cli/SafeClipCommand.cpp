#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/ClipboardTool.h"
#include "cli/Interrupt.h"
#include "cli/SafeCommand.h"
#include "cli/SafeSubcommands.h"
#include "core/EscapeControls.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "core/Translate.h"
#include "safe/CsvExport.h"
#include "safe/SecureBytes.h"

namespace quenzel::cli {

namespace {

// As long as the window keeps a copied field on the clipboard.
constexpr int kDefaultClearAfter = 20;

// clip: one field of a record on the clipboard, taken off again after a while.
class ClipCommand final : public SafeCommand {
  public:
    explicit ClipCommand(CLI::App& safe)
        : SafeCommand(
              safe, "clip",
              core::Tr("Put a field of a record (its password unless --field says otherwise) on "
                       "the clipboard through wl-copy (Wayland), xclip or xsel (X11), then wait "
                       "and take it off again, unless something else was copied meanwhile; "
                       "Ctrl-C takes it off at once")) {
        Options().add_option("title", title_, core::Tr("The record's title, exactly"))->required();
        std::vector<std::string> names;
        for (const auto& info : safe::kSafeFields) {
            names.emplace_back(info.name);
        }
        Options()
            .add_option("--field", field_, core::Tr("The field to copy, named as for show"))
            ->capture_default_str()
            ->check(CLI::IsMember(names, CLI::ignore_case));
        Options()
            .add_option("--clear-after", clearAfter_,
                        core::Tr("Seconds until the clipboard is cleared, as the window clears it"))
            ->type_name("SECONDS")
            ->capture_default_str()
            ->check(CLI::Range(1, 86400));
    }

  private:
    bool ReadsOnly() const override { return true; }

    // Without a clipboard to reach, no password is asked.
    std::optional<Outcome> BeforeKey() override {
        std::string refusal;
        tool_ = ClipboardTool::Find(refusal);
        if (!tool_) {
            return Refuse(refusal);
        }
        return std::nullopt;
    }

    Outcome RunInSafe(SafeSession& session) override {
        const auto title = core::Utf8ToCp1251(title_);
        const auto slot = title ? session.Safe().Find(*title) : std::nullopt;
        if (!slot) {
            return NoRecord(title_);
        }
        const safe::SafeField field = *safe::FieldByName(field_);
        fieldName_ = safe::FieldInfo(field).name;
        text_ = FieldText(session.Safe().Records()[*slot], field);
        if (text_.empty()) {
            // Translators: %1 is the field's name as --field takes it (Password), %2 the title.
            return Refuse("quenzel-cli: " +
                          core::Fill(core::Tr("the %1 of \"%2\" is empty; nothing was copied"),
                                     {fieldName_, core::EscapeControls(title_)}));
        }
        copying_ = true;
        return Outcome::Done();
    }

    // The copy and the wait, with the safe's lock let go and its key zeroed: a
    // tool that hangs holds up no other command.
    Outcome AfterKey(const Outcome& outcome) override {
        if (!copying_) {
            return outcome;
        }
        AlsoStopOnHangUp();  // from the copy on, a closed terminal must not leave it behind
        const auto copy = tool_->Copy(text_, Interrupted);
        if (copy == ClipboardTool::Call::Stopped) {
            std::cerr << "quenzel-cli: " << core::Tr("nothing was copied") << "\n";
            return Outcome{.stopped = true};
        }
        if (copy != ClipboardTool::Call::Done) {
            // Translators: %1 is the clipboard tool (wl-copy, xclip, xsel).
            const char* why = copy == ClipboardTool::Call::TimedOut
                                  ? core::Tr("%1 did not answer; nothing was copied")
                                  : core::Tr("%1 failed; nothing was copied");
            return Refuse("quenzel-cli: " + core::Fill(why, {tool_->Name()}));
        }
        // Translators: %1 is the field's name (Password), %2 the title, %3 seconds.
        std::cerr << "quenzel-cli: "
                  << core::Fill(
                         core::TrN("copied the %1 of \"%2\" to the clipboard; clearing it in %3 s",
                                   "copied the %1 of \"%2\" to the clipboard; clearing it in %3 s",
                                   static_cast<unsigned long>(clearAfter_)),
                         {fieldName_, core::EscapeControls(title_), std::to_string(clearAfter_)})
                  << "\n";
        const bool stopped = WaitOrInterrupted();
        Outcome cleared = stopped ? Outcome{.stopped = true} : Outcome::Done();
        const auto holds = tool_->Holds(text_);
        if (holds == false) {
            std::cerr << "quenzel-cli: "
                      << core::Tr("the clipboard holds something else now; left it as it is")
                      << "\n";
        } else if (holds == true && tool_->Clear() == ClipboardTool::Call::Done) {
            std::cerr << "quenzel-cli: " << core::Tr("cleared the clipboard") << "\n";
        } else {
            std::cerr << "quenzel-cli: "
                      << core::Fill(core::Tr("%1 failed to clear the clipboard; it may still "
                                             "hold it"),
                                    {tool_->Name()})
                      << "\n";
            cleared.failed = 1;
        }
        return cleared;
    }

    // UTF-8 with plain line breaks, as the desktop's clipboard takes text and
    // the export writes it, in secret memory; the working copy is zeroed.
    static safe::SecureBytes FieldText(const safe::HeldRecord& record, safe::SafeField field) {
        std::string utf8 = safe::ExportedText(record, field);
        safe::SecureBytes text(utf8.begin(), utf8.end());
        core::SecureZeroString(utf8);
        return text;
    }

    // True when Ctrl-C, SIGTERM or a hang-up ended the wait.
    bool WaitOrInterrupted() const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(clearAfter_);
        while (!Interrupted()) {
            const auto left = end - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                return false;
            }
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                left, std::chrono::milliseconds(100)));
        }
        return true;
    }

    std::string title_;
    std::string field_ = "Password";
    int clearAfter_ = kDefaultClearAfter;
    std::optional<ClipboardTool> tool_;
    safe::SecureBytes text_;  // UTF-8, as the desktop's clipboard takes text
    std::string fieldName_;   // as --field names it
    bool copying_ = false;    // there is something to copy
};

}  // namespace

void AddSafeClipCommand(CLI::App& safe, CommandList& commands) {
    commands.Add<ClipCommand>(safe);
}

}  // namespace quenzel::cli
