#include "cli/SafeSession.h"
#include "cli/TransformRunner.h"

#include <filesystem>
#include <iostream>

#include "cli/CliFeedback.h"
#include "cli/ExitCodes.h"
#include "core/SecureZero.h"
#include "platform/AppFolders.h"
#include "safe/SafeCommands.h"
#include "safe/SafeContainer.h"
#include "safe/SafeLock.h"
#include "safe/SafeRecords.h"

namespace quenzel::cli {

void AddSafeOptions(CLI::App& command, SafeOptions& options) {
    command.add_option("--safe", options.safePath,
                       "The container (default: safe.pak in the app folder)");
    AddPasswordOptions(command, options.password);
}

SafeSession::~SafeSession() {
    lock_.reset();
    safe::ClearSafe();
}

std::string SafePathOf(const SafeOptions& options) {
    return options.safePath.empty() ? platform::AppFolder() + "safe.pak" : options.safePath;
}

std::optional<int> SafeSession::Open(const SafeOptions& options, bool createMissing,
                                     const std::function<void()>& beforeLock) {
    key_ = ObtainKey(options.password, false);
    const std::string path = SafePathOf(options);
    if (beforeLock) {
        beforeLock();
    }
    try {
        lock_ = safe::LockSafe(path);
    } catch (const safe::ESafeInUse& e) {
        return Refuse(e.what());
    }
    std::error_code error;
    if (createMissing && !std::filesystem::exists(path, error)) {
        safe::ClearSafe();
        created_ = true;
        return std::nullopt;
    }
    if (!safe::SafeTagMatches(*key_, path)) {
        std::cerr << safe::kWrongPasswordNotice << "\n";
        return kExitWrongPassword;
    }
    CliFeedback feedback;
    safe::LoadSafe(*key_, path, feedback);
    return std::nullopt;
}

void SafeSession::Save(const SafeOptions& options) {
    const std::string path = SafePathOf(options);
    CliFeedback feedback;
    safe::SaveSafe(*key_, path, feedback);
    if (created_) {
        std::cerr << "quenzel-cli: there was no safe; created " << path << "\n";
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
