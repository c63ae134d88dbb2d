#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "batch/BatchOptions.h"
#include "core/Feedback.h"
#include "encipher/FileKeystream.h"
#include "encipher/Operation.h"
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

// Whether the file ends in a trailer carrying passwordTag.
// With beneath, path is reached through that folder (see platform::Folder).
bool HasPasswordTag(const std::string& path, const std::array<uint8_t, 8>& passwordTag,
                    const platform::Folder* beneath = nullptr);

// Enciphers, deciphers or checks one file in place under key, logging through
// feedback: a single file's command. It logs its own start and result, refuses
// the app folder and a file another program holds open, and looks up what waits
// for recovery. A failure part-way restores the file before the error
// propagates. A check writes nothing.
TransformOutcome TransformFileDetailed(const key::Key& key, const std::string& path,
                                       Operation operation, core::Feedback& feedback,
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
    // Gives the file's data keystream when it is needed, given how many bytes of
    // it the file takes (from MakeFileGenerator if empty).
    std::function<FileKeystream(int64_t length)> keystream = nullptr;
    batch::Durability durability = {};
};

// The same for one file of a batch, which leaves the start and result lines,
// the refusals and the lookup to the batch (it probes every file before it calls
// this). Safe to call from several threads at once on different files.
TransformOutcome TransformBatchFile(const key::Key& key, const std::string& path,
                                    Operation operation, core::Feedback& feedback,
                                    const MadeAhead& ahead = {});

// A file of a batch the caller holds open sharing nothing (for reading and
// writing unless only checking): the tag check, the lock and the transform are
// that one open file, so nothing changes it in between. A transformed file is
// closed here, before it is reported done.
TransformOutcome TransformOpenFile(const key::Key& key, platform::File& file,
                                   const std::string& path, Operation operation,
                                   core::Feedback& feedback, const MadeAhead& ahead = {});

// "File %s was left enciphered as it was: ..." after a CRC that did not match.
std::string LeftEncipheredLine(const std::string& path);

// TransformFileDetailed: true when the file was enciphered or deciphered.
bool TransformFile(const key::Key& key, const std::string& path, Operation operation,
                   core::Feedback& feedback, const batch::Durability& durability = {});

}  // namespace quenzel::encipher
