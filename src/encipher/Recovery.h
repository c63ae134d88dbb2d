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
    uint64_t fsid = 0;      // its file system's own id; 0: unknown (then the device counts)
    std::string topFolder;  // below it recovery looks for the file moved or renamed
};

// What became of one interrupted file.
struct RecoveryResult {
    InterruptedFile file;
    // Written back to what it was before its command, and its record retired.
    bool restored = false;
    // Nothing had to be written (the command had not changed it yet): its
    // record is retired.
    bool unchanged = false;
    // Nothing had to be written: the command had finished the file (only its
    // record was left, or another Quenzel finished the same file). Retired.
    bool finished = false;
    // Not restored, and its record dropped all the same: this program never
    // wrote to the file (a record made ahead of a transform that never began,
    // the file edited since). Reported this once.
    bool retired = false;
    // Found neither by its identity nor, confirmed by its bytes, at its path:
    // the record is kept until the file is back or the record is forgotten.
    bool unplaced = false;
    std::string problem;    // why it was not restored: a sentence naming no path
    std::string renamedTo;  // the file's name now, when it was found under another
    // Judged only: the flags above say what recovery would do, and nothing was
    // written or retired.
    bool dryRun = false;
};

// RecoverInterrupted's two ways: judge and write, or judge only.
enum class RecoveryMode { Restore, DryRun };

// Every interrupted transform in journals no running program holds.
std::vector<InterruptedFile> FindInterrupted();

// Rolls every interrupted file of key's password back to what it was before
// its command (the plain file before an enciphering, the enciphered file with
// its trailer before a deciphering) and retires its record; a file its command
// had finished (every recorded sector new, the finished end) is left as it is. The file is found
// by its file system and inode (see PlaceRecordedFile): at its path, or moved
// or renamed below the record's top folder; failing that, a file at its path
// counts only when its bytes show this program's writing and nothing else. Every
// sector and the file's end are judged before the first byte is written: a
// sector that holds its old bytes stays, one that holds the new bytes is XORed
// back; when one holds neither, or the end shows another writer, nothing is
// written, the record stays and the result says why, unless nothing of the
// file shows this program's writing (a record made ahead of a transform that
// never began), which retires the record. A record whose file cannot be placed
// is kept and reported. Records of other passwords are not looked at. A dry
// run judges the same way and stops there: no file and no journal changes.
std::vector<RecoveryResult> RecoverInterrupted(const key::Key& key,
                                               RecoveryMode mode = RecoveryMode::Restore);

// Drops, on the user's word, the records whose recorded path is path (made
// absolute), whatever their password; their files are left as they are.
// Returns the files whose records were dropped. Throws core::EFileError when a
// journal cannot be written.
std::vector<InterruptedFile> ForgetInterrupted(const std::string& path);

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
    // By device and inode; a file whose file system came back under another
    // device number is there under both.
    std::map<std::pair<uint64_t, uint64_t>, Waiting> byIdentity_;
};

// "Interrupted enciphering of PATH: ..." lines for the log; "Restored PATH
// ...", "Nothing to restore in PATH: ..." or "Cannot restore PATH: ..."; for a
// dry run "Would restore PATH ...", "Would leave PATH as it is: ...".
std::string DescribeInterrupted(const InterruptedFile& file);
std::string DescribeRecovery(const RecoveryResult& result);

}  // namespace quenzel::encipher
