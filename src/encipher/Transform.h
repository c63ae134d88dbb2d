#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "batch/BatchOptions.h"
#include "core/Feedback.h"
#include "crypto/Zorvek.h"
#include "encipher/Direction.h"
#include "encipher/Trailer.h"
#include "key/Key.h"

namespace quenzel::platform {
class File;
class Folder;
}  // namespace quenzel::platform

namespace quenzel::encipher {

struct PreparedRecord;
struct JournalPlace;
class AwaitingRecovery;

// How one call of TransformFile ended, for callers that need more than its flag.
enum class TransformOutcome {
    Transformed,      // enciphered, or deciphered with a matching CRC
    CrcMismatch,      // the CRC said the plaintext is not the original: left enciphered as it was
    Skipped,          // not eligible: nothing opened for writing
    CheckedEligible,  // check only: the file could be transformed
    CheckedNotEligible,  // check only: it could not
};

constexpr size_t kChunkSize = 1048576;

// One call's part. A single file's command logs its own start and result,
// refuses the app folder and a file another program holds open, and looks up
// what waits for recovery; a file of a batch leaves those to the batch. A check
// writes nothing.
enum class TransformMode { SingleFile, SingleFileCheck, BatchFile, BatchFileCheck };

constexpr TransformMode SingleFileMode(bool check) {
    return check ? TransformMode::SingleFileCheck : TransformMode::SingleFile;
}
constexpr TransformMode BatchFileMode(bool check) {
    return check ? TransformMode::BatchFileCheck : TransformMode::BatchFile;
}
constexpr bool IsSingleFile(TransformMode mode) {
    return mode == TransformMode::SingleFile || mode == TransformMode::SingleFileCheck;
}
constexpr bool IsCheck(TransformMode mode) {
    return mode == TransformMode::SingleFileCheck || mode == TransformMode::BatchFileCheck;
}

// Whether the file ends in a trailer carrying passwordTag.
// With beneath, path is reached through that folder (see platform::Folder).
bool HasPasswordTag(const std::string& path, const std::array<uint8_t, 8>& passwordTag,
                    const platform::Folder* beneath = nullptr);

// Enciphers, deciphers or checks one file in place under key, logging through
// feedback. A failure part-way restores the file before the error propagates. A
// single file that another program holds open is refused (a batch probes every
// file before it calls this). Safe to call from several threads at once on
// different files. prepared, when given, is a journal record made for the file
// ahead of time (see JournalAhead): used if it still describes the file,
// retired if not.
TransformOutcome TransformFileDetailed(const key::Key& key, const std::string& path,
                                       TransformMode mode, Direction direction,
                                       core::Feedback& feedback,
                                       const platform::Folder* beneath = nullptr,
                                       PreparedRecord* prepared = nullptr,
                                       const batch::Durability& durability = {});

// What a batch made or looked up for a file before its transform; each optional.
struct MadeAhead {
    // A journal record made for the file ahead of time (see JournalAhead): used if
    // it still describes the file, retired if not.
    PreparedRecord* prepared = nullptr;
    // The files that must wait for recovery (looked up for a single file when null).
    const AwaitingRecovery* awaiting = nullptr;
    // path made absolute (a batch makes its top folder absolute once).
    const std::string* absolute = nullptr;
    // The batch's top folder and file system, for the journal (see JournalPlace).
    const JournalPlace* place = nullptr;
    // Gives the file's data generator when it is needed (MakeFileGenerator if empty).
    std::function<crypto::TZORVEK()> generator;
    batch::Durability durability = {};
};

// The same on a file the caller holds open sharing nothing (for reading and
// writing unless only checking): the tag check, the lock and the transform are
// that one open file, so nothing changes it in between. A transformed file is
// closed here, before it is reported done.
TransformOutcome TransformOpenFile(const key::Key& key, platform::File& file,
                                   const std::string& path, TransformMode mode, Direction direction,
                                   core::Feedback& feedback, const MadeAhead& ahead = {});

// "File %s was left enciphered as it was: ..." after a CRC that did not match.
std::string LeftEncipheredLine(const std::string& path);

// True when the file was enciphered or deciphered.
bool TransformFile(const key::Key& key, const std::string& path, TransformMode mode,
                   Direction direction, core::Feedback& feedback,
                   const batch::Durability& durability = {});

}  // namespace quenzel::encipher
