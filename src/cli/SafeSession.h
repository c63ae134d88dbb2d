#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "cli/ExitCodes.h"
#include "key/Key.h"
#include "platform/FileLock.h"
#include "safe/RecordFields.h"
#include "safe/Safe.h"

namespace quenzel::cli {

// One safe command's hold on the safe: its key, its lock, its records, whether
// it created the container. The records go (zeroed) and the lock is let go
// with the session, whichever way the command ends.
class SafeSession {
  public:
    SafeSession(const key::Key& key, std::string path, std::chrono::milliseconds lockWait)
        : key_(key), safe_(std::move(path), lockWait) {}
    SafeSession(const SafeSession&) = delete;
    SafeSession& operator=(const SafeSession&) = delete;
    ~SafeSession();

    // Takes the safe's lock (waiting for another program's change to end as
    // long as --wait says; after that "The safe is in use by another program",
    // exit 1; Ctrl-C or SIGTERM meanwhile ends the command, exit 130) and loads
    // the safe; the outcome when that ends the command. With createMissing, a
    // missing container is an empty safe (saved by Save). With readsOnly, read-only
    // media (where no lock file can be made) are read without the lock.
    std::optional<Outcome> Open(bool createMissing, bool readsOnly = false);

    safe::Safe& Safe() { return safe_; }

    // Writes the records under the session's key, or under key (the safe's new
    // password); the old file stays whole until the new one is complete. Says on
    // stderr when this created the container.
    void Save() { Save(key_); }
    void Save(const key::Key& key);

  private:
    const key::Key& key_;
    safe::Safe safe_;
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
Outcome Refuse(const std::string& text);
// The refusal of a title no record has.
Outcome NoRecord(const std::string& title);

}  // namespace quenzel::cli
