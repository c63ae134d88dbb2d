#include "encipher/Recovery.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "core/Errors.h"
#include "core/SecureZero.h"
#include "encipher/FileGenerator.h"
#include "encipher/KeystreamPipe.h"
#include "journal/IdleJournal.h"
#include "journal/SectorCrc.h"
#include "platform/File.h"
#include "platform/Folder.h"

namespace quenzel::encipher {

namespace {

using journal::JournalDirection;
using journal::JournalRecord;
using journal::kSectorSize;

Direction DirectionOf(const JournalRecord& record) {
    return record.file.direction == JournalDirection::Encipher ? Direction::Encipher
                                                               : Direction::Decipher;
}

InterruptedFile Describe(const JournalRecord& record) {
    return {record.file.path, DirectionOf(record), record.file.passwordTag};
}

// Bytes [offset, offset+length) that hold neither their old nor their new content.
struct Undecided {
    int64_t offset;
    size_t length;
};

std::string ListUndecided(const std::vector<Undecided>& undecided) {
    std::string text = std::to_string(undecided.size()) +
                       (undecided.size() == 1 ? " sector holds" : " sectors hold") +
                       " neither the old nor the new bytes (bytes ";
    for (size_t i = 0; i < undecided.size() && i < 8; ++i) {
        text += (i > 0 ? ", " : "") + std::to_string(undecided[i].offset) + "-" +
                std::to_string(undecided[i].offset + static_cast<int64_t>(undecided[i].length) - 1);
    }
    return text + (undecided.size() > 8 ? ", ...)" : ")") +
           "; it was changed by something else and is left as it is";
}

// Zeroed when it goes: it holds the file's old bytes and the keystream.
class Scratch {
  public:
    explicit Scratch(size_t size) : size_(size), data_(std::make_unique<uint8_t[]>(size)) {}
    ~Scratch() { core::SecureZero(data_.get(), size_); }
    uint8_t* Data() { return data_.get(); }

  private:
    size_t size_;
    std::unique_ptr<uint8_t[]> data_;
};

// Puts the end of the file back as it was: an enciphered file loses the
// trailer (or the part of it) that was being written, a deciphered one gets its
// trailer back. Only what the transform itself can have left is undone.
std::string RestoreEnd(platform::File& file, const journal::BegunFile& begun, int64_t size,
                       int64_t dataLength) {
    uint8_t end[kTrailerSize] = {};
    const auto endLength = static_cast<size_t>(size - dataLength);
    if (file.ReadAt(end, endLength, dataLength) != endLength) {
        return "its length changed since";
    }
    if (begun.direction == JournalDirection::Encipher) {
        // The trailer starts with the tag; its CRC part is not known here.
        const size_t tagPart = std::min<size_t>(endLength, 8);
        if (std::memcmp(end, begun.passwordTag.data(), tagPart) != 0) {
            return "bytes after its end were written by something else and are left as they are";
        }
        if (size > dataLength) {
            file.Truncate(dataLength);
        }
    } else if (size == dataLength) {
        file.WriteAt(begun.trailer.data(), kTrailerSize, dataLength);
    } else if (size != begun.size || std::memcmp(end, begun.trailer.data(), kTrailerSize) != 0) {
        return "its trailer was changed by something else and is left as it is";
    }
    return {};
}

// Rolls the file back; the empty string, or why the record must stay.
std::string Restore(const JournalRecord& record, const TransformKey& key) {
    const auto& begun = record.file;
    std::optional<platform::File> opened;
    try {
        opened.emplace(platform::File::OpenExclusive(begun.path, platform::Access::ReadWrite));
    } catch (const core::EFileError& e) {
        return e.what();
    }
    platform::File& file = *opened;
    const auto [device, inode] = file.Identity();
    if (static_cast<uint64_t>(device) != begun.device ||
        static_cast<uint64_t>(inode) != begun.inode) {
        return "it was replaced by another file since";
    }
    const bool enciphering = begun.direction == JournalDirection::Encipher;
    const int64_t dataLength = enciphering ? begun.size : begun.size - kTrailerSize;
    const int64_t size = file.Size();
    if (size < dataLength || size > dataLength + kTrailerSize) {
        return "its length changed since";
    }

    auto generator = MakeFileGenerator(begun.path, key);
    Scratch bytes(journal::kWindowSize);
    Scratch keystream(journal::kWindowSize);
    int64_t streamAt = 0;  // how far the keystream was drawn
    std::vector<Undecided> undecided;
    for (const auto& window : record.windows) {
        while (streamAt < window.offset) {  // no window skips ahead; this only guards
            const auto n = static_cast<int64_t>(
                std::min<int64_t>(journal::kWindowSize, window.offset - streamAt));
            generator.FillBytes(keystream.Data(), n);
            streamAt += n;
        }
        if (streamAt != window.offset) {
            return "its journal record is out of order";
        }
        if (file.ReadAt(bytes.Data(), window.length, window.offset) != window.length) {
            return "its length changed since";
        }
        generator.FillBytes(keystream.Data(), window.length);
        streamAt += window.length;
        // Runs of sectors that hold the new bytes are written back as runs.
        size_t runStart = 0;
        size_t runEnd = 0;
        auto writeRun = [&] {
            if (runEnd > runStart) {
                file.WriteAt(bytes.Data() + runStart, runEnd - runStart,
                             window.offset + static_cast<int64_t>(runStart));
            }
        };
        for (size_t i = 0; i < window.sectorCrcs.size(); ++i) {
            const size_t at = i * kSectorSize;
            const size_t n = std::min<size_t>(kSectorSize, window.length - at);
            uint8_t* sector = bytes.Data() + at;
            const uint32_t old = window.sectorCrcs[i];
            const bool holdsOld = journal::SectorCrc(sector, n) == old;
            XorInto(sector, keystream.Data() + at, n);
            const bool holdsNew = journal::SectorCrc(sector, n) == old;
            if (holdsNew && !holdsOld) {
                if (runEnd != at) {
                    writeRun();
                    runStart = at;
                }
                runEnd = at + n;
            } else if (!holdsOld) {
                undecided.push_back({window.offset + static_cast<int64_t>(at), n});
            }
        }
        writeRun();
    }

    if (!undecided.empty()) {
        // Something else wrote here: its length and trailer are not ours to mend.
        file.Sync();
        return ListUndecided(undecided);
    }
    std::string problem = RestoreEnd(file, begun, size, dataLength);
    file.Sync();
    return problem;
}

}  // namespace

std::vector<InterruptedFile> FindInterrupted() {
    std::vector<InterruptedFile> found;
    journal::ForEachIdleJournal([&](journal::IdleJournal& journal) {
        for (const auto* record : journal.Pending()) {
            found.push_back(Describe(*record));
        }
    });
    return found;
}

std::vector<RecoveryResult> RecoverInterrupted(const TransformKey& key) {
    std::vector<RecoveryResult> results;
    journal::ForEachIdleJournal([&](journal::IdleJournal& journal) {
        for (const auto* record : journal.Pending()) {
            if (record->file.passwordTag != key.PasswordTag) {
                continue;
            }
            RecoveryResult result{Describe(*record), false, {}};
            try {
                result.problem = Restore(*record, key);
                if (result.problem.empty()) {
                    journal.Retire(record->file.id);
                    result.restored = true;
                }
            } catch (const std::exception& e) {
                result.problem = e.what();
            }
            results.push_back(std::move(result));
        }
    });
    return results;
}

AwaitingRecovery AwaitingRecovery::Find() {
    AwaitingRecovery awaiting;
    for (auto& file : FindInterrupted()) {
        awaiting.byPath_.emplace(file.path, std::move(file));
    }
    return awaiting;
}

const InterruptedFile* AwaitingRecovery::Of(const std::string& path) const {
    if (byPath_.empty()) {
        return nullptr;
    }
    const auto found = byPath_.find(platform::AbsolutePath(path));
    return found == byPath_.end() ? nullptr : &found->second;
}

std::string AwaitingRecoveryLine(const std::string& path, const InterruptedFile& file) {
    return "Skipping " + path + " because its interrupted " + DirectionWord(file.direction) +
           " waits for recovery";
}

std::string DescribeInterrupted(const InterruptedFile& file) {
    return "Interrupted " + std::string(DirectionWord(file.direction)) + " of " + file.path +
           ": it is restored when its password is set";
}

std::string DescribeRecovery(const RecoveryResult& result) {
    if (result.restored) {
        return "Restored " + result.file.path + " as it was before the interrupted " +
               DirectionWord(result.file.direction);
    }
    return "Cannot restore " + result.file.path + ": " + result.problem;
}

}  // namespace quenzel::encipher
