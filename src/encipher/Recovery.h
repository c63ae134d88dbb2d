#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "encipher/Transform.h"
#include "encipher/TransformKey.h"

namespace quenzel::encipher {

// A transform that was cut short (the program killed, the power lost) before
// its file was whole again, as its journal tells.
struct InterruptedFile {
    std::string path;
    Direction direction = Direction::Encipher;
    std::array<uint8_t, 8> passwordTag{};
};

// What became of one interrupted file.
struct RecoveryResult {
    InterruptedFile file;
    bool restored = false;
    std::string problem;  // why it was not: a sentence naming no path
};

// Every interrupted transform in journals no running program holds.
std::vector<InterruptedFile> FindInterrupted();

// Rolls every interrupted file of key's password back to what it was before
// its command (the plain file before an enciphering, the enciphered file with
// its trailer before a deciphering) and retires its record. Sector by sector:
// one that holds its old bytes stays, one that holds the new bytes is XORed
// back, and one that holds neither is left untouched and reported, its record
// kept. A file that is gone, replaced or of another length is not touched.
// Files of other passwords are not looked at.
std::vector<RecoveryResult> RecoverInterrupted(const TransformKey& key);

// The files whose interrupted transform waits for recovery: no command may
// change them before it is done, or recovery could no longer tell old bytes
// from new.
class AwaitingRecovery {
  public:
    static AwaitingRecovery Find();
    // The interrupted transform of path, if one waits.
    const InterruptedFile* Of(const std::string& path) const;

  private:
    std::map<std::string, InterruptedFile> byPath_;
};

// "Skipping PATH because its interrupted enciphering waits for recovery"
std::string AwaitingRecoveryLine(const std::string& path, const InterruptedFile& file);

// "Interrupted enciphering of PATH: ..." lines for the log.
std::string DescribeInterrupted(const InterruptedFile& file);
std::string DescribeRecovery(const RecoveryResult& result);

}  // namespace quenzel::encipher
