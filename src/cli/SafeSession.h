#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "cli/PasswordInput.h"
#include "key/Key.h"
#include "platform/FileLock.h"
#include "safe/RecordFields.h"

namespace quenzel::cli {

struct SafeOptions {
    std::string safePath;  // empty: safe.pak in the app folder
    PasswordOptions password;
    std::string title;
};

// --safe, --key-file and --password-stdin.
void AddSafeOptions(CLI::App& command, SafeOptions& options);

std::string SafePathOf(const SafeOptions& options);

// One safe command's hold on the safe: its key, its lock, whether it created the
// container. Forgets the key and the records, and lets go of the lock, whichever
// way the command ends.
class SafeSession {
  public:
    SafeSession() = default;
    SafeSession(const SafeSession&) = delete;
    SafeSession& operator=(const SafeSession&) = delete;
    ~SafeSession();

    // Obtains the password and its key, takes the safe's lock (waiting up to 10
    // seconds for another program's change to end; after that "The safe is in use
    // by another program", exit 1) and loads the safe; the exit code when that
    // ends the command. With createMissing, a missing container is an empty safe
    // (saved by Save).
    // beforeLock asks what the command needs from the user (a record's password, a
    // new password) before the lock is taken, so that no other program waits on a prompt.
    std::optional<int> Open(const SafeOptions& options, bool createMissing = false,
                            const std::function<void()>& beforeLock = {});

    // Writes the records under the session's key; the old file stays whole until
    // the new one is complete. Says on stderr when this created the container.
    void Save(const SafeOptions& options);

    // The key the next Save writes under.
    void SetKey(key::Key key) { key_ = std::move(key); }

  private:
    std::optional<key::Key> key_;
    // Taken before the load, so that the load, the change and the save are one
    // step that no other program's save can fall between.
    std::optional<platform::FileLock> lock_;
    bool created_ = false;  // the open safe has no file yet
};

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
