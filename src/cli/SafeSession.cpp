#include "cli/SafeSession.h"
#include "cli/TransformRunner.h"

#include <filesystem>
#include <iostream>

#include "cli/CliFeedback.h"
#include "cli/ExitCodes.h"
#include "core/SecureZero.h"
#include "encipher/CurrentKey.h"
#include "platform/AppFolders.h"
#include "safe/SafeCommands.h"
#include "safe/SafeContainer.h"
#include "safe/SafeLock.h"
#include "safe/SafeRecords.h"

namespace quenzel::cli {

namespace {

bool created = false;  // the open safe has no file yet
// Taken before the load, so that the load, the change and the save are one step
// that no other program's save can fall between; let go when the session ends.
std::optional<platform::FileLock> heldLock;

}  // namespace

void AddSafeOptions(CLI::App& command, SafeOptions& options) {
    command.add_option("--safe", options.safePath,
                       "The container (default: safe.pak in the app folder)");
    AddPasswordOptions(command, options.password);
}

SafeSession::~SafeSession() {
    heldLock.reset();
    safe::ClearSafe();
    encipher::ResetCurrentKey();
}

std::string SafePathOf(const SafeOptions& options) {
    return options.safePath.empty() ? platform::AppFolder() + "safe.pak" : options.safePath;
}

std::optional<int> OpenSafe(const SafeOptions& options, bool createMissing,
                            const std::function<void()>& beforeLock) {
    std::string password = ObtainPassword(options.password, false);
    encipher::DeriveCurrentKey(password);
    core::SecureZero(password.data(), password.size());
    const std::string path = SafePathOf(options);
    if (beforeLock) {
        beforeLock();
    }
    try {
        heldLock = safe::LockSafe(path);
    } catch (const safe::ESafeInUse& e) {
        return Refuse(e.what());
    }
    std::error_code error;
    if (createMissing && !std::filesystem::exists(path, error)) {
        safe::ClearSafe();
        created = true;
        return std::nullopt;
    }
    if (!safe::SafeTagMatches(path)) {
        std::cerr << safe::kWrongPasswordNotice << "\n";
        return kExitWrongPassword;
    }
    CliFeedback feedback;
    safe::LoadSafe(path, feedback);
    return std::nullopt;
}

void SaveOpenSafe(const SafeOptions& options) {
    const std::string path = SafePathOf(options);
    CliFeedback feedback;
    safe::SaveSafe(path, feedback);
    if (created) {
        std::cerr << "quenzel-cli: there was no safe; created " << path << "\n";
        created = false;
    }
}

FieldTexts::~FieldTexts() {
    for (auto& [field, text] : texts_) {
        core::SecureZero(text.data(), text.size());
    }
}

std::string FieldTexts::Text(safe::SafeField field) const {
    const auto found = texts_.find(field);
    return found == texts_.end() ? std::string() : found->second;
}

void FieldTexts::SetText(safe::SafeField field, const std::string& text) {
    std::string& slot = texts_[field];
    core::SecureZero(slot.data(), slot.size());
    slot = text;
}

int Refuse(const std::string& text) {
    std::cerr << text << "\n";
    return kExitError;
}

}  // namespace quenzel::cli
