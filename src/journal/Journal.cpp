#include "journal/Journal.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "core/Errors.h"
#include "core/Translate.h"
#include "journal/JournalFile.h"
#include "platform/AppFolders.h"
#include "platform/File.h"

namespace quenzel::journal {

namespace {

constexpr int kMaxJournalFiles = 256;

uint64_t FreshNonce() {
    std::random_device device;
    return static_cast<uint64_t>(device()) << 32 | device();
}

// Whether the journal file holds records that recovery still has to see, or
// records of another version that only that version can read.
bool HoldsLiveRecords(platform::File& file) {
    const auto parsed = ReadJournal(file);
    if (parsed.foreign) {
        return true;
    }
    for (const auto& record : parsed.records) {
        if (!record.retired) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The journal file this process appends to, and the thread that flushes it:
// appends from every worker pile up while a flush runs and go out together in
// the next one.
class ProcessJournal {
  public:
    explicit ProcessJournal(platform::File file)
        : file_(std::move(file)), nonce_(FreshNonce()), pending_(EncodeHeader(nonce_)) {
        appended_ = pending_.size();
        flusher_ = std::thread([this] { Flush(); });
    }

    ~ProcessJournal() { Close(); }

    static std::shared_ptr<ProcessJournal> Open() {
        const std::string folder = JournalFolder();
        platform::CreateAppFolder(folder);
        for (int n = 0; n < kMaxJournalFiles; ++n) {
            const std::string path = folder + std::to_string(n) + ".qjl";
            std::optional<platform::File> file;
            try {
                file.emplace(platform::File::CreateOrOpenExclusive(path));
            } catch (const core::EFileError& e) {
                if (e.Code() == 0 || e.Code() == EWOULDBLOCK) {
                    continue;  // in use by another program, or not a plain file
                }
                throw;
            }
            if (HoldsLiveRecords(*file)) {
                continue;  // waits for recovery
            }
            file->Truncate(0);
            return std::make_shared<ProcessJournal>(std::move(*file));
        }
        throw core::EFileError(
            folder,
            core::Fill(
                core::Tr("Cannot open a recovery journal in \"%1\": every journal file is in use"),
                {folder}));
    }

    uint32_t NextId() { return nextId_.fetch_add(1); }
    std::pair<dev_t, ino_t> Identity() const { return file_.Identity(); }
    uint64_t Nonce() const { return nonce_; }

    // Appends entry; with flushNow it is written at once, without waiting for it.
    uint64_t Append(const std::string& entry, bool flushNow) {
        uint64_t mark;
        {
            const std::lock_guard lock(mutex_);
            pending_ += entry;
            appended_ += entry.size();
            mark = appended_;
            if (flushNow) {
                requested_ = std::max(requested_, mark);
            }
        }
        if (flushNow) {
            changed_.notify_all();
        }
        return mark;
    }

    void WaitDurable(uint64_t mark) {
        std::unique_lock lock(mutex_);
        if (requested_ < mark) {
            requested_ = mark;
            changed_.notify_all();
        }
        changed_.wait(lock, [&] { return durable_ >= mark || failure_; });
        if (durable_ < mark) {
            std::rethrow_exception(failure_);
        }
    }

    void Retired() {
        const std::lock_guard lock(mutex_);
        ++retired_;
    }
    void Begun() {
        const std::lock_guard lock(mutex_);
        ++begun_;
    }

    // Flushes what is pending and ends the flusher; an emptied journal when no
    // record is left. Failures here only cost a later recovery a look.
    void Close() {
        if (!flusher_.joinable()) {
            return;
        }
        bool allRetired;
        {
            std::unique_lock lock(mutex_);
            allRetired = begun_ == retired_;
            if (begun_ > 0) {
                requested_ = appended_;
            }
            stopping_ = true;
        }
        changed_.notify_all();
        flusher_.join();
        try {
            // Even after a failed flush (a full disk): every record was retired
            // because its file is whole, so nothing is left to recover.
            if (allRetired) {
                // Not flushed: a journal whose truncation is lost still says
                // that every record was retired (or holds no record at all).
                file_.Truncate(0);
            }
            file_.Close();
        } catch (const std::exception&) {
        }
    }

  private:
    void Flush() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stopping_ || requested_ > durable_; });
            if (requested_ <= durable_ || failure_) {
                if (stopping_ || failure_) {
                    return;
                }
                continue;
            }
            const std::string batch = std::move(pending_);
            pending_.clear();
            const uint64_t upTo = appended_;
            const int64_t at = written_;
            lock.unlock();
            std::exception_ptr failure;
            try {
                file_.WriteAt(reinterpret_cast<const uint8_t*>(batch.data()), batch.size(), at);
                file_.Sync();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure) {
                failure_ = failure;
            } else {
                written_ += static_cast<int64_t>(batch.size());
                durable_ = upTo;
            }
            changed_.notify_all();
        }
    }

    platform::File file_;
    const uint64_t nonce_;
    std::atomic<uint32_t> nextId_{1};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string pending_;
    uint64_t appended_ = 0;   // bytes ever appended, header included
    uint64_t requested_ = 0;  // flush at least this far
    uint64_t durable_ = 0;    // on disk this far
    int64_t written_ = 0;     // the file's length
    uint64_t begun_ = 0;
    uint64_t retired_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread flusher_;
};

namespace {

std::mutex gSessionMutex;
int gSessions = 0;
std::shared_ptr<ProcessJournal> gJournal;

}  // namespace

uint64_t FileRecord::AddWindow(int64_t offset, const uint8_t* bytes, size_t length, bool flushNow) {
    if (!journal_) {
        return 0;
    }
    std::string entry;
    AppendWindow(entry, journal_->Nonce(), id_, offset, bytes, length);
    return journal_->Append(entry, flushNow);
}

uint64_t FileRecord::Flush() {
    return journal_ ? journal_->Append({}, true) : 0;
}

void FileRecord::WaitDurable(uint64_t mark) {
    if (journal_) {
        journal_->WaitDurable(mark);
    }
}

void FileRecord::Retire() {
    if (!journal_ || retired_) {
        return;
    }
    std::string entry;
    AppendRetired(entry, journal_->Nonce(), id_);
    journal_->Append(entry, false);
    journal_->Retired();
    retired_ = true;
}

Session::Session(bool recording) : recording_(recording) {
    const std::lock_guard lock(gSessionMutex);
    ++gSessions;
}

Session::~Session() {
    std::shared_ptr<ProcessJournal> closing;
    {
        const std::lock_guard lock(gSessionMutex);
        if (--gSessions == 0) {
            closing = std::move(gJournal);
        }
    }
    if (closing) {
        closing->Close();
    }
}

std::optional<std::pair<dev_t, ino_t>> OwnJournalIdentity() {
    const std::lock_guard lock(gSessionMutex);
    if (!gJournal) {
        return std::nullopt;
    }
    return gJournal->Identity();
}

FileRecord Session::Begin(BegunFile file) {
    if (!recording_) {
        return {};
    }
    std::shared_ptr<ProcessJournal> journal;
    {
        const std::lock_guard lock(gSessionMutex);
        if (!gJournal) {
            gJournal = ProcessJournal::Open();
        }
        journal = gJournal;
    }
    file.id = journal->NextId();
    std::string entry;
    AppendBegun(entry, journal->Nonce(), file);
    journal->Begun();
    journal->Append(entry, false);
    return FileRecord(std::move(journal), file.id);
}

}  // namespace quenzel::journal
