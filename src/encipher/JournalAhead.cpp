/*
 * Writes the journal records of a batch's small files on a thread of its own, ahead of the
 * workers, so that one flush can serve a whole group. Run claims each file through state_, Prepare
 * reads and records it, and Take hands the result to the file's worker, waiting if it is just
 * being prepared. A file not prepared yields an empty record carrying only the batch's place. The
 * states, records, lengths and positions are shared under mutex_, while the reading is done
 * outside it.
 */
#include "encipher/JournalAhead.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/Errors.h"
#include "core/SecureZero.h"
#include "core/Translate.h"
#include "journal/SectorCrc.h"
#include "platform/File.h"
#include "platform/FileSystemId.h"
#include "platform/Folder.h"

namespace quenzel::encipher {

namespace {

// Beyond this a file's own window flush is small beside its writing.
constexpr int64_t kLargestPrepared = 64 * 1024;
constexpr size_t kFilesAhead = 256;
constexpr size_t kFilesPerFlush = 64;

// One CRC for each sector, a partial last one included: the division rounds up, so a sector and
// one byte give two entries, and no data gives none.
std::vector<uint32_t> SectorCrcsOf(const uint8_t* data, size_t length) {
    std::vector<uint32_t> crcs((length + journal::kSectorSize - 1) / journal::kSectorSize);
    journal::SectorCrcs(data, length, crcs.data());
    return crcs;
}

}  // namespace

// The limit applies to the absolute path, which is what gets recorded, while the error names the
// path as the caller gave it. A path of exactly kMaxOpenPath bytes passes. With made, that path is
// taken as it is and not worked out again.
std::string RecordablePath(const std::string& path, const std::string* made) {
    std::string absolute = made ? *made : platform::AbsolutePath(path);
    if (absolute.size() > journal::kMaxOpenPath) {
        throw core::EFileError(
            path, core::Fill(core::Tr("Cannot change \"%1\": its full path is longer than %2 "
                                      "bytes, more than can be opened again to recover it"),
                             {path, std::to_string(journal::kMaxOpenPath)}));
    }
    return absolute;
}

// Without an open root topFolder is not set, and DescribeForJournal then falls back to each file's
// own parent folder.
JournalPlace PlaceOfBatch(const batch::CollectedTree& tree) {
    JournalPlace place;
    if (tree.root) {
        place.topFolder = tree.absoluteRoot;
        place.fsid = platform::FileSystemIdOfFd(tree.root->Fd());
    }
    return place;
}

// Throws, through RecordablePath, when the path is too long. A trailer, if given, must have
// kTrailerSize bytes; with null, begun.trailer keeps its initial value.
journal::BegunFile DescribeForJournal(const platform::File& file, const std::string& path,
                                      Direction direction, int64_t size,
                                      const std::array<uint8_t, 8>& tag, const uint8_t* trailer,
                                      const std::string* made, const JournalPlace* place) {
    const std::string absolute = RecordablePath(path, made);
    journal::BegunFile begun;
    begun.direction = direction == Direction::Encipher ? journal::JournalDirection::Encipher
                                                       : journal::JournalDirection::Decipher;
    const auto [device, inode] = file.Identity();
    begun.device = device;
    begun.inode = inode;
    begun.size = size;
    begun.passwordTag = tag;
    if (trailer) {
        std::memcpy(begun.trailer.data(), trailer, kTrailerSize);
    }
    begun.path = absolute;
    if (place && !place->topFolder.empty()) {
        begun.topFolder = place->topFolder;
        begun.fsid = place->fsid;
    } else {
        begun.topFolder = platform::ParentFolderOf(absolute);
        begun.fsid = platform::FileSystemIdAt(absolute, device);
    }
    return begun;
}

// Tells whether a record made ahead still fits the file as its worker now finds it: same identity,
// size, tag, trailer, path and content. The CRCs are compared last, so they are computed only when
// all the cheaper fields agree.
bool StillDescribes(const PreparedRecord& prepared, const journal::BegunFile& begun,
                    const uint8_t* data, size_t length) {
    const auto& p = prepared.begun;
    return prepared.recorded && p.direction == begun.direction && p.device == begun.device &&
           p.inode == begun.inode && p.size == begun.size && p.passwordTag == begun.passwordTag &&
           p.trailer == begun.trailer && p.path == begun.path &&
           prepared.sectorCrcs == SectorCrcsOf(data, length);
}

// The thread starts within this list and Run uses the other members at once, so they must be
// initialised before thread_. Files marked in leaveOut are not prepared; one shorter than the
// batch leaves out nothing past its end.
JournalAhead::JournalAhead(const key::Key& key, Direction direction,
                           const batch::CollectedTree& tree, const AwaitingRecovery& awaiting,
                           std::vector<bool> leaveOut)
    : key_(key),
      direction_(direction),
      tree_(tree),
      files_(tree.files),
      awaiting_(awaiting),
      leaveOut_(std::move(leaveOut)),
      place_(PlaceOfBatch(tree)),
      prepared_(tree.files.size()),
      state_(tree.files.size(), kUntouched),
      recordedLength_(tree.files.size(), -1),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

// The thread is stopped first because Run fills prepared_. What remains there are records that no
// worker took.
JournalAhead::~JournalAhead() {
    thread_.Stop();
    for (auto& prepared : prepared_) {
        if (prepared) {
            prepared->record.Retire();
        }
    }
}

// Setting kTaken settles who flushes: Run's group flush passes over the file from then on, so a
// record taken before that flush is flushed here. An index the thread has not reached is taken
// too, and Run then skips it.
std::optional<PreparedRecord> JournalAhead::Take(size_t index) {
    std::optional<PreparedRecord> taken;
    bool flushed;
    bool room;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return state_[index] != kPreparing; });
        flushed = state_[index] == kFlushing;
        state_[index] = kTaken;
        passed_ = std::max(passed_, index + 1);
        taken.swap(prepared_[index]);
        room = passed_ >= roomAt_;
    }
    if (room) {
        room_.notify_one();
    }
    if (!taken) {
        taken.emplace();  // the transform records the file itself, in the batch's place
        // Points into this object, which must therefore outlive what Take returned.
        taken->place = &place_;
    } else if (!flushed) {
        taken->mark = taken->record.Flush();  // its group is not complete yet
    }
    return taken;
}

// The length of the data, without a trailer. Zero is a valid length, so -1 stands for a file not
// recorded or not looked at yet.
std::optional<int64_t> JournalAhead::RecordedLength(size_t index) {
    const std::lock_guard lock(mutex_);
    if (recordedLength_[index] < 0) {
        return std::nullopt;
    }
    return recordedLength_[index];
}

void JournalAhead::Run(std::stop_token stop) {
    size_t next = 0;
    while (next < files_.size()) {
        {
            std::unique_lock lock(mutex_);
            // Room for a whole group before it reads on.
            const size_t groupEnd = std::min(files_.size(), next + kFilesPerFlush);
            // Keeps the end of the group within kFilesAhead of passed_. At next = 192 the group
            // ends at 256 and there is no wait; at next = 256 it ends at 320, so passed_ must
            // reach 64 first.
            roomAt_ = groupEnd > kFilesAhead ? groupEnd - kFilesAhead : 0;
            const bool room = room_.wait(lock, stop, [&] { return passed_ >= roomAt_; });
            // While the thread is not waiting, no value of passed_ reaches this, so Take does not
            // notify for nothing.
            roomAt_ = SIZE_MAX;
            if (!room) {
                return;
            }
            // Files before passed_ are given up even if their workers have not asked yet; Take
            // then finds them untouched and returns an empty record.
            next = std::max(next, passed_);
        }
        const size_t end = std::min(files_.size(), next + kFilesPerFlush);
        std::vector<size_t> group;
        for (size_t i = next; i < end; ++i) {
            {
                const std::lock_guard lock(mutex_);
                if (state_[i] != kUntouched) {
                    continue;  // a worker got there first
                }
                state_[i] = kPreparing;
            }
            std::optional<PreparedRecord> prepared;
            try {
                if (i >= leaveOut_.size() || !leaveOut_[i]) {
                    prepared = Prepare(i);
                }
            } catch (const std::exception&) {
                // The file's own transform meets the same trouble and reports it.
            }
            {
                const std::lock_guard lock(mutex_);
                // An exception or a file left out ends as kNone too, which releases a worker
                // waiting in Take.
                state_[i] = prepared ? kRecorded : kNone;
                recordedLength_[i] =
                    prepared ? std::max<int64_t>(DataLengthOf(direction_, prepared->begun.size), 0)
                             : -1;
                prepared_[i] = std::move(prepared);
                if (state_[i] == kRecorded) {
                    group.push_back(i);
                }
            }
            // The condition is shared, so all waiters wake and each checks its own file's state.
            changed_.notify_all();
        }
        if (!group.empty()) {
            const std::lock_guard lock(mutex_);
            std::optional<uint64_t> mark;
            // Flushes once, at the first record still here, and gives that mark to the rest. If
            // workers took the whole group there is no flush. The lock is held throughout, so Take
            // sees a record either before the flush or with its mark set.
            for (const size_t i : group) {
                if (state_[i] == kRecorded) {
                    if (!mark) {
                        mark = prepared_[i]->record.Flush();
                    }
                    prepared_[i]->mark = *mark;
                    state_[i] = kFlushing;
                }
            }
        }
        next = end;
    }
}

std::optional<PreparedRecord> JournalAhead::Prepare(size_t index) {
    const std::string& path = files_[index];
    const auto folder = tree_.folders->Get(tree_.folderOf[index]);
    platform::File file = platform::File::OpenListedAt(folder->Fd(), tree_.Name(index), path,
                                                       platform::Access::Read, false);
    const auto [device, inode] = file.Identity();
    if (awaiting_.SkipLine(path, {device, inode})) {
        return std::nullopt;
    }
    const bool enciphering = direction_ == Direction::Encipher;
    const int64_t size = file.SizeWhenOpened();
    // A file to decipher may be longer by its trailer, so the limit on the data is 64 KiB in both
    // directions.
    if (size > kLargestPrepared + (enciphering ? 0 : kTrailerSize)) {
        return std::nullopt;
    }
    // The data and the trailer in one read.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (file.ReadAt(bytes.data(), bytes.size(), 0) != bytes.size()) {
        return std::nullopt;
    }
    std::optional<Trailer> trailer;
    if (size >= kTrailerSize) {
        Trailer::Bytes last;
        std::memcpy(last.data(), bytes.data() + (size - kTrailerSize), kTrailerSize);
        trailer.emplace(last);
    }
    const bool tagged = trailer && trailer->Carries(key_.PasswordTag());
    const int64_t dataLength = DataLengthOf(direction_, size);
    std::optional<PreparedRecord> prepared;
    // Goes on only when enciphering a file without this password's tag or deciphering one that has
    // it. In the second case tagged implies a trailer, which makes the dereference below valid.
    if (enciphering != tagged) {
        const std::string absolute = tree_.AbsolutePath(index);
        prepared.emplace();
        prepared->recorded = true;
        prepared->begun = DescribeForJournal(file, path, direction_, size, key_.PasswordTag(),
                                             enciphering ? nullptr : trailer->AsBytes().data(),
                                             &absolute, &place_);
        prepared->place = &place_;
        const auto length = static_cast<size_t>(dataLength);
        prepared->sectorCrcs = SectorCrcsOf(bytes.data(), length);
        // The record is begun and filled here but not flushed; that is left to Run for the group,
        // or to Take.
        prepared->record = session_.Begin(prepared->begun);
        if (length > 0) {
            prepared->record.AddWindow(0, bytes.data(), length, false);
        }
    }
    core::SecureZero(bytes.data(), bytes.size());
    return prepared;
}

}  // namespace quenzel::encipher
