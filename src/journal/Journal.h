#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <sys/types.h>

#include "journal/JournalFile.h"
#include "journal/JournalFormat.h"

namespace quenzel::journal {

class ProcessJournal;

// The journal file this process holds open right now, if any: not another
// program's, although no other process can lock it either.
std::optional<std::pair<dev_t, ino_t>> OwnJournalIdentity();

// One file's record in this process's journal. Every call is safe from any
// thread; a record of a switched-off journal does nothing.
class FileRecord {
  public:
    FileRecord() = default;
    // Appends the sector checksums of bytes, which sit at offset and are about
    // to be overwritten; returns the mark WaitDurable takes. The journal starts
    // writing it to disk at once, in one flush with whatever else is pending,
    // unless flushNow is false (many files recorded ahead, then one Flush).
    uint64_t AddWindow(int64_t offset, const uint8_t* bytes, size_t length, bool flushNow = true);
    // Has everything appended so far written at once; the mark for WaitDurable.
    uint64_t Flush();
    // Returns when everything appended up to mark is on disk. Throws
    // core::EFileError when the journal cannot be written.
    void WaitDurable(uint64_t mark);
    // The file is whole again (transformed and flushed, or rolled back): its
    // record is no longer needed. Reaches the disk with the next flush.
    void Retire();

  private:
    friend class Session;
    FileRecord(std::shared_ptr<ProcessJournal> journal, uint32_t id)
        : journal_(std::move(journal)), id_(id) {}

    std::shared_ptr<ProcessJournal> journal_;
    uint32_t id_ = 0;
    bool retired_ = false;
};

// Keeps this process's journal open while a command runs, so that the files of
// a batch share it. The first session opens a journal file no other program
// holds; when the last one ends, a journal whose records are all retired is
// flushed and emptied, and one that still holds records is kept for recovery.
class Session {
  public:
    // Not recording (benchmarks only, to measure what the journal costs): every
    // record it begins does nothing, and an interrupted file cannot be recovered.
    explicit Session(bool recording = true);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Records what the file is before it changes (the record's id is assigned
    // here). Throws core::EFileError when no journal can be opened.
    FileRecord Begin(BegunFile file);

  private:
    std::shared_ptr<ProcessJournal> journal_;
    bool recording_;
};

}  // namespace quenzel::journal
