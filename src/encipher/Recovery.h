#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "encipher/Direction.h"
#include "key/Key.h"

namespace quenzel::encipher {

// A transform that was cut short (the program killed, the power lost) before
// its file was whole again, as its journal tells.
struct InterruptedFile {
    std::string path;
    Direction direction = Direction::Encipher;
    std::array<uint8_t, 8> passwordTag{};
    uint64_t device = 0;  // the file is its device and inode, whatever its name now
    uint64_t inode = 0;
};

// What became of one interrupted file.
struct RecoveryResult {
    InterruptedFile file;
    bool restored = false;
    // Not restored, and its record dropped all the same: the file is gone, or
    // this program never wrote to it. Reported this once.
    bool retired = false;
    std::string problem;    // why it was not: a sentence naming no path
    std::string renamedTo;  // the file's name now, when it was found renamed
};

// Every interrupted transform in journals no running program holds.
std::vector<InterruptedFile> FindInterrupted();

// Rolls every interrupted file of key's password back to what it was before
// its command (the plain file before an enciphering, the enciphered file with
// its trailer before a deciphering) and retires its record. The file is found
// by its device and inode: at its path, or renamed within its folder. Every
// sector and the file's end are judged before the first byte is written: a
// sector that holds its old bytes stays, one that holds the new bytes is XORed
// back; when one holds neither, or the end shows another writer, nothing is
// written, the record stays and the result says why, unless nothing of the
// file shows this program's writing (a record made ahead of a transform that
// never began), which retires the record. A record whose file is gone or was
// replaced by another one is retired and reported, whatever its password;
// other files of other passwords are not looked at.
std::vector<RecoveryResult> RecoverInterrupted(const key::Key& key);

// Journals this program does not act on, one line each: "Journal P was
// written by another version of Quenzel; it is left untouched", and for each
// file of a running Quenzel "P: another Quenzel is working; its files are not
// touched".
std::vector<std::string> DescribeOtherJournals();

// The files no command may change now, by device and inode: those whose
// interrupted transform waits for recovery (or recovery could no longer tell
// old bytes from new), and those another running Quenzel is working on.
class AwaitingRecovery {
  public:
    static AwaitingRecovery Find();
    // The line that skips the file whose identity is given, if it must wait:
    // "Skipping PATH because its interrupted enciphering waits for recovery".
    std::optional<std::string> SkipLine(const std::string& path,
                                        std::pair<uint64_t, uint64_t> identity) const;

  private:
    struct Waiting {
        InterruptedFile file;
        bool elsewhere = false;  // another Quenzel works on it
    };
    std::map<std::pair<uint64_t, uint64_t>, Waiting> byIdentity_;
};

// "Interrupted enciphering of PATH: ..." lines for the log.
std::string DescribeInterrupted(const InterruptedFile& file);
std::string DescribeRecovery(const RecoveryResult& result);

}  // namespace quenzel::encipher
