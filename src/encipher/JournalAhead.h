#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "batch/FolderWalk.h"
#include "core/StoppableThread.h"
#include "encipher/Direction.h"
#include "encipher/Recovery.h"
#include "encipher/Trailer.h"
#include "encipher/Transform.h"
#include "journal/Journal.h"
#include "key/Key.h"

namespace quenzel::platform {
class File;
class Folder;
}  // namespace quenzel::platform

namespace quenzel::encipher {

// Where the files of a batch lie, for the journal: the top folder made
// absolute, below which recovery looks for a file moved or a folder renamed,
// and its file system's id (a batch stays on one file system), looked up once.
struct JournalPlace {
    std::string topFolder;
    uint64_t fsid = 0;
};

// The place of the batch whose files tree holds.
JournalPlace PlaceOfBatch(const batch::CollectedTree& tree);

// A journal record made for a file before its transform opened it; the
// transform uses it only if it still describes the file exactly.
// Without recorded it holds only the batch's place, for the record the
// transform makes itself.
struct PreparedRecord {
    bool recorded = false;
    journal::FileRecord record;
    uint64_t mark = 0;
    journal::BegunFile begun;             // as recorded, but for its id
    std::vector<uint32_t> sectorCrcs;     // of all the file's data
    const JournalPlace* place = nullptr;  // its batch's, while the batch runs
};

// The place a transform records for its file: the batch's when it knows it
// (given, or with the record made ahead), else none (the file's own folder).
inline const JournalPlace* PlaceFor(const MadeAhead& ahead) {
    if (ahead.place) {
        return ahead.place;
    }
    return ahead.prepared ? ahead.prepared->place : nullptr;
}

// path made absolute (absolute, when given, is that already), as recovery opens
// it again; throws core::EFileError when open() could not take it (longer than
// journal::kMaxOpenPath).
std::string RecordablePath(const std::string& path, const std::string* absolute = nullptr);

// What the journal records of a file about to change; trailer is the file's
// last 12 bytes when deciphering, null when enciphering. Without place the top
// folder is the file's own and its file system's id is looked up (two calls).
journal::BegunFile DescribeForJournal(const platform::File& file, const std::string& path,
                                      Direction direction, int64_t size,
                                      const std::array<uint8_t, 8>& tag, const uint8_t* trailer,
                                      const std::string* absolute = nullptr,
                                      const JournalPlace* place = nullptr);

// Whether prepared is what a transform about to change the file described by
// begun, whose data is data[0, length), would record.
bool StillDescribes(const PreparedRecord& prepared, const journal::BegunFile& begun,
                    const uint8_t* data, size_t length);

// Records the small files of a batch in the journal ahead of the workers, many
// files to one flush, so that a small file does not wait for a journal flush
// of its own before it is overwritten. Runs on a thread of its own, at most a
// few hundred files ahead of the workers.
class JournalAhead {
  public:
    // The batch's place, as every record of it names it.
    const JournalPlace& Place() const { return place_; }

    // Files whose interrupted transform awaits recovery are left out, and so
    // are those that leaveOut marks (the second names of a file).
    JournalAhead(const key::Key& key, Direction direction, const batch::CollectedTree& tree,
                 const AwaitingRecovery& awaiting, std::vector<bool> leaveOut = {});
    // Retires every record no transform took.
    ~JournalAhead();
    JournalAhead(const JournalAhead&) = delete;
    JournalAhead& operator=(const JournalAhead&) = delete;

    // The record prepared for files[index], or (recorded false) only the
    // batch's place when none was made; never is one made for it afterwards,
    // and the files before index are no longer worth preparing. Waits while the
    // file is being read ahead, so that a record never describes a file its
    // transform has begun to change.
    std::optional<PreparedRecord> Take(size_t index);

    // How many bytes of files[index] its keystream covers, when a record was
    // made for it: when it was read ahead, it was a small file to transform.
    std::optional<int64_t> RecordedLength(size_t index);

  private:
    enum State : char { kUntouched, kPreparing, kRecorded, kFlushing, kNone, kTaken };

    void Run(std::stop_token stop);
    std::optional<PreparedRecord> Prepare(size_t index);

    const key::Key& key_;
    const Direction direction_;
    const batch::CollectedTree& tree_;
    const std::vector<std::string>& files_;
    const AwaitingRecovery& awaiting_;
    const std::vector<bool> leaveOut_;
    const JournalPlace place_;
    journal::Session session_;
    std::mutex mutex_;
    std::condition_variable changed_;   // a file read ahead: for workers
    std::condition_variable_any room_;  // for the thread reading ahead; wakes on a stop too
    std::vector<std::optional<PreparedRecord>> prepared_;
    std::vector<State> state_;
    std::vector<int64_t> recordedLength_;  // -1: none made
    size_t passed_ = 0;                    // files before this one were taken
    // While the thread reading ahead waits: how far passed_ must come for it
    // to read its next group (woken once a group, not once a file).
    size_t roomAt_ = SIZE_MAX;
    core::StoppableThread thread_;
};

}  // namespace quenzel::encipher
