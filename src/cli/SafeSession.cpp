/*
 * Holds a safe open for one command: Open takes the lock and loads the records, Save writes them,
 * and the destructor gives the lock back. The same file keeps FieldTexts, which zeroes the field
 * texts it holds, and the helpers that report a refusal.
 */
#include "cli/SafeSession.h"

#include <filesystem>
#include <iostream>

#include "cli/CliFeedback.h"
#include "cli/Interrupt.h"
#include "core/EscapeControls.h"
#include "core/SecureZero.h"
#include "core/Translate.h"
#include "safe/SafeCommands.h"
#include "safe/SafeLock.h"

namespace quenzel::cli {

SafeSession::~SafeSession() {
    // Released by hand, so that it goes before the other members whatever their order of
    // declaration.
    lock_.reset();
}

std::optional<Outcome> SafeSession::Open(bool createMissing, bool readsOnly) {
    std::error_code error;
    // Nothing at the path and nothing to create: no lock file is left behind
    // for a safe that is not there; reading it says why.
    if (!createMissing &&
        !std::filesystem::exists(std::filesystem::symlink_status(safe_.Path(), error))) {
        return LoadUnderKey();
    }
    try {
        if (readsOnly) {
            lock_ = safe_.LockToRead(Interrupted);
        } else {
            lock_ = safe_.Lock(Interrupted);
        }
    } catch (const safe::ESafeInUse& e) {
        return Refuse(e.what());
    }
    // Looked at only under the lock, since another process may have created the safe during the
    // wait for it.
    if (createMissing && !std::filesystem::exists(safe_.Path(), error)) {
        created_ = true;
        return std::nullopt;
    }
    return LoadUnderKey();
}

std::optional<Outcome> SafeSession::LoadUnderKey() {
    // Checked before loading, so that a wrong password gets its own outcome.
    if (!safe_.TagMatches(key_)) {
        std::cerr << core::Tr(safe::kWrongPasswordNotice) << "\n";
        return Outcome::WrongPassword();
    }
    CliFeedback feedback;
    safe_.Load(key_, feedback);
    return std::nullopt;
}

void SafeSession::Save(const key::Key& key) {
    CliFeedback feedback;
    safe_.Save(key, feedback);
    if (created_) {
        std::cerr << "quenzel-cli: "
                  << core::Fill(core::Tr("there was no safe; created %1"),
                                {core::EscapeControls(safe_.Path())})
                  << "\n";
        // Cleared so that a second Save does not announce the creation again.
        created_ = false;
    }
}

FieldTexts::~FieldTexts() {
    for (auto& [field, text] : texts_) {
        core::SecureZero(text.data(), text.size());
    }
}

std::string FieldTexts::Text(safe::SafeField field) const {
    const auto found = texts_.find(field);
    // A field that was never set reads as empty, just like one set to an empty text.
    return found == texts_.end() ? std::string() : found->second;
}

void FieldTexts::SetText(safe::SafeField field, const std::string& text) {
    std::string& slot = texts_[field];
    // Zeroed before the assignment, as a longer text may move to new memory and free the old bytes
    // uncleared, and a shorter one would leave their tail.
    core::SecureZero(slot.data(), slot.size());
    slot = text;
}

Outcome Refuse(const std::string& text) {
    std::cerr << text << "\n";
    return Outcome::Error();
}

Outcome NoRecord(const std::string& title) {
    return Refuse("quenzel-cli: " + core::Fill(core::Tr("no record has the title \"%1\""),
                                               {core::EscapeControls(title)}));
}

}  // namespace quenzel::cli
