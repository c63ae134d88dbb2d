#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "cli/PasswordInput.h"
#include "safe/RecordFields.h"

namespace quenzel::cli {

struct SafeOptions {
    std::string safePath;  // empty: safe.pak in the app folder
    PasswordOptions password;
    std::string title;
};

// --safe, --key-file and --password-stdin.
void AddSafeOptions(CLI::App& command, SafeOptions& options);

// Forgets the key and the records, and lets go of the safe's lock, whichever way
// the command ends.
struct SafeSession {
    ~SafeSession();
};

std::string SafePathOf(const SafeOptions& options);

// Sets the password, takes the safe's lock (waiting up to 10 seconds for another
// program's change to end; after that "The safe is in use by another program",
// exit 1) and loads the safe; the exit code when that ends the command. With
// createMissing, a missing container is an empty safe (saved by SaveOpenSafe).
// beforeLock asks what the command needs from the user (a record's password, a
// new password) before the lock is taken, so that no other program waits on a prompt.
std::optional<int> OpenSafe(const SafeOptions& options, bool createMissing = false,
                            const std::function<void()>& beforeLock = {});

// Writes the records under the current key; the old file stays whole until the
// new one is complete. Says on stderr when this created the container.
void SaveOpenSafe(const SafeOptions& options);

// A record's texts without the page, zeroed when dropped.
class FieldTexts : public safe::RecordFields {
  public:
    ~FieldTexts() override;
    std::string Text(safe::SafeField field) const override;
    void SetText(safe::SafeField field, const std::string& text) override;
    double Created() const override { return created_; }
    void SetCreated(double created) override { created_ = created; }

  private:
    std::map<safe::SafeField, std::string> texts_;
    double created_ = 0;
};

// A refusal the window would show as a notice: on stderr, exit code 1.
int Refuse(const std::string& text);

}  // namespace quenzel::cli
