#include "encipher/Recovery.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "core/Errors.h"
#include "core/SecureZero.h"
#include "core/Translate.h"
#include "encipher/FileGenerator.h"
#include "encipher/KeystreamPipe.h"
#include "encipher/RecordPlacement.h"
#include "encipher/Trailer.h"
#include "journal/IdleJournal.h"
#include "journal/SectorCrc.h"
#include "platform/File.h"
#include "platform/FileSystemId.h"
#include "platform/Folder.h"

namespace quenzel::encipher {

namespace {

using journal::JournalDirection;
using journal::JournalRecord;
using journal::kSectorSize;

InterruptedFile Describe(const journal::BegunFile& begun) {
    return {
        begun.path,
        begun.direction == JournalDirection::Encipher ? Direction::Encipher : Direction::Decipher,
        begun.passwordTag,
        begun.device,
        begun.inode,
        begun.fsid,
        journal::TopFolderOf(begun)};
}

// Bytes [offset, offset+length) that hold neither their old nor their new content.
struct Undecided {
    int64_t offset;
    size_t length;
};

std::string ListUndecided(const std::vector<Undecided>& undecided) {
    std::string ranges;
    for (size_t i = 0; i < undecided.size() && i < 8; ++i) {
        ranges +=
            (i > 0 ? ", " : "") + std::to_string(undecided[i].offset) + "-" +
            std::to_string(undecided[i].offset + static_cast<int64_t>(undecided[i].length) - 1);
    }
    if (undecided.size() > 8) {
        ranges += ", ...";
    }
    // Translators: %2 lists byte ranges such as "0-511, 4096-4607".
    return core::Fill(
        core::TrN("%1 sector holds neither the old nor the new bytes (bytes %2)",
                  "%1 sectors hold neither the old nor the new bytes (bytes %2)", undecided.size()),
        {std::to_string(undecided.size()), ranges});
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

enum SectorState : uint8_t { kOld, kNew, kNeither };

// What recovery found before writing anything.
struct Judgement {
    std::vector<std::vector<SectorState>> sectors;  // per window
    std::vector<Undecided> undecided;
    size_t newSectors = 0;
    size_t oldSectors = 0;
    std::string endProblem;   // the end is not one the transform can have left
    bool endTouched = false;  // the end shows the transform's own writing
    // The end is the one a finished transform leaves (the whole trailer written,
    // or cut off), which it does only after every byte before it.
    bool endFinished = false;
};

// Reads window's bytes and the keystream over it into bytes and keystream;
// the number of bytes the file still holds there.
size_t ReadWindow(platform::File& file, const journal::SectorWindow& window, Scratch& bytes,
                  Scratch& keystream, crypto::TZORVEK& generator) {
    generator.FillBytes(keystream.Data(), window.length);
    return file.ReadAt(bytes.Data(), window.length, window.offset);
}

// A sector as it is on disk (sector) and XORed back (back): which side it holds.
SectorState JudgeSector(const uint8_t* sector, const uint8_t* keystream, size_t n, uint32_t old,
                        uint8_t* back) {
    std::memcpy(back, sector, n);
    XorInto(back, keystream, n);
    if (journal::SectorCrc(sector, n) == old) {
        return kOld;
    }
    return journal::SectorCrc(back, n) == old ? kNew : kNeither;
}

// The end of the file against what the transform can have left: an enciphered
// file its size plus up to the 12 trailer bytes, starting with the tag; a
// deciphered one its full size with its trailer, or cut to its data in one step.
void JudgeEnd(platform::File& file, const journal::BegunFile& begun, int64_t size,
              int64_t dataLength, Judgement& judgement) {
    if (begun.direction == JournalDirection::Encipher) {
        if (size < dataLength || size > dataLength + kTrailerSize) {
            judgement.endProblem = core::Tr("its length changed since");
            return;
        }
        uint8_t end[kTrailerSize] = {};
        const auto endLength = static_cast<size_t>(size - dataLength);
        if (file.ReadAt(end, endLength, dataLength) != endLength) {
            judgement.endProblem = core::Tr("its length changed since");
            return;
        }
        const size_t tagPart = std::min<size_t>(endLength, Trailer::kTagSize);
        if (std::memcmp(end, begun.passwordTag.data(), tagPart) != 0) {
            judgement.endProblem = core::Tr(
                "bytes after its end were written by something else and are left as they are");
            return;
        }
        judgement.endTouched = endLength > 0;
        judgement.endFinished = endLength == kTrailerSize;
        return;
    }
    if (size == dataLength) {
        judgement.endTouched = true;
        judgement.endFinished = true;
        return;
    }
    if (size != begun.size) {
        judgement.endProblem = core::Tr("its length changed since");
        return;
    }
    const auto end = Trailer::ReadAt(file, dataLength);
    if (!end || end->AsBytes() != begun.trailer) {
        judgement.endProblem =
            core::Tr("its trailer was changed by something else and is left as it is");
    }
}

Judgement Judge(platform::File& file, const JournalRecord& record, const key::Key& key,
                int64_t size, int64_t dataLength) {
    Judgement judgement;
    JudgeEnd(file, record.file, size, dataLength, judgement);
    auto generator = MakeFileGenerator(record.file.path, key);
    Scratch bytes(journal::kWindowSize);
    Scratch keystream(journal::kWindowSize);
    uint8_t back[kSectorSize];
    for (const auto& window : record.windows) {
        const size_t held = ReadWindow(file, window, bytes, keystream, generator);
        auto& states = judgement.sectors.emplace_back(window.sectorCrcs.size(), kNeither);
        for (size_t i = 0; i < window.sectorCrcs.size(); ++i) {
            const size_t at = i * kSectorSize;
            const size_t n = std::min<size_t>(kSectorSize, window.length - at);
            if (at + n <= held) {
                states[i] = JudgeSector(bytes.Data() + at, keystream.Data() + at, n,
                                        window.sectorCrcs[i], back);
            }
            if (states[i] == kNew) {
                ++judgement.newSectors;
            } else if (states[i] == kOld) {
                ++judgement.oldSectors;
            } else if (states[i] == kNeither) {
                judgement.undecided.push_back({window.offset + static_cast<int64_t>(at), n});
            }
        }
    }
    core::SecureZero(back, sizeof back);
    return judgement;
}

// Writes back the sectors judged to hold the new bytes, in runs; the empty
// string, or why it stopped (a sector changed since it was judged).
std::string WriteBack(platform::File& file, const JournalRecord& record, const key::Key& key,
                      const Judgement& judgement) {
    auto generator = MakeFileGenerator(record.file.path, key);
    Scratch bytes(journal::kWindowSize);
    Scratch keystream(journal::kWindowSize);
    uint8_t back[kSectorSize];
    std::string problem;
    for (size_t w = 0; w < record.windows.size() && problem.empty(); ++w) {
        const auto& window = record.windows[w];
        const auto& states = judgement.sectors[w];
        const size_t held = ReadWindow(file, window, bytes, keystream, generator);
        size_t runStart = 0;
        size_t runEnd = 0;
        auto writeRun = [&] {
            if (runEnd > runStart) {
                file.WriteAt(bytes.Data() + runStart, runEnd - runStart,
                             window.offset + static_cast<int64_t>(runStart));
            }
            runStart = runEnd;
        };
        for (size_t i = 0; i < states.size(); ++i) {
            if (states[i] != kNew) {
                continue;
            }
            const size_t at = i * kSectorSize;
            const size_t n = std::min<size_t>(kSectorSize, window.length - at);
            if (at + n > held || JudgeSector(bytes.Data() + at, keystream.Data() + at, n,
                                             window.sectorCrcs[i], back) != kNew) {
                problem = core::Fill(
                    core::Tr("it was changed by something else while it was restored (byte %1)"),
                    {std::to_string(window.offset + static_cast<int64_t>(at))});
                break;
            }
            std::memcpy(bytes.Data() + at, back, n);
            if (runEnd != at) {
                writeRun();
                runStart = at;
            }
            runEnd = at + n;
        }
        writeRun();
    }
    core::SecureZero(back, sizeof back);
    return problem;
}

// Puts the end of the file back as it was: an enciphered file loses the
// trailer (or the part of it) that was being written, a deciphered one gets its
// trailer back.
void RestoreEnd(platform::File& file, const journal::BegunFile& begun, int64_t size,
                int64_t dataLength) {
    if (begun.direction == JournalDirection::Encipher) {
        if (size > dataLength) {
            file.Truncate(dataLength);
        }
    } else if (size == dataLength) {
        Trailer(begun.trailer).WriteAt(file, dataLength);
    }
}

struct Restoration {
    std::string problem;    // empty: nothing stands in the way
    bool wrote = false;     // bytes were written back
    bool retire = false;    // the record can go all the same
    bool unplaced = false;  // the file at the path is not shown to be the recorded one
    bool finished = false;  // the transform had run to its end: nothing to write
};

// Rolls the file back, or says why not. Judges everything before it writes. A
// file not known by its identity is written to only when its bytes show this
// program's writing and nothing else; one found by identity away from its path
// only when they show this program's writing.
Restoration Restore(const JournalRecord& record, const key::Key& key, platform::File& file,
                    const Placement& placement, RecoveryMode mode) {
    const auto& begun = record.file;
    const int64_t dataLength = journal::DataLength(begun);
    const int64_t size = file.Size();
    const Judgement judgement = Judge(file, record, key, size, dataLength);
    const bool clean = judgement.undecided.empty() && judgement.endProblem.empty();
    const bool touched = judgement.newSectors > 0 || judgement.endTouched;

    // Only the file at its own path, as recorded, may show nothing of this
    // program's writing and still be taken for the recorded one.
    if ((!placement.byIdentity && !clean) || (!placement.atItsPath && !touched)) {
        Restoration unplaced;
        unplaced.unplaced = true;
        return unplaced;
    }
    if (!clean) {
        std::string problem = !judgement.undecided.empty() ? ListUndecided(judgement.undecided)
                                                           : judgement.endProblem;
        if (!judgement.undecided.empty() && !judgement.endProblem.empty()) {
            problem += "; " + judgement.endProblem;
        }
        if (!touched) {
            // Nothing shows this program's writing: the file was changed before
            // its transform began, or it is another file that was given the
            // recorded one's number since. Only the user can tell.
            // Translators: %1 says what was found; quenzel-cli recover --forget is a command.
            return {core::Fill(core::Tr("%1; nothing of it shows this program's writing (it may "
                                        "be another file now), so it is left as it is and its "
                                        "record is kept: if it is only the file edited since, "
                                        "drop the record with: quenzel-cli recover --forget %2"),
                               {problem, begun.path}),
                    false, false, false};
        }
        return {core::Fill(core::Tr("%1; it was changed by something else, so nothing was "
                                    "written and it is left as it is"),
                           {problem}),
                false, false, false};
    }
    if (!touched) {
        return {};  // as it was: nothing to write
    }
    if (judgement.oldSectors == 0 && judgement.endFinished) {
        // Every recorded sector holds its new bytes and the end is a finished
        // one: the transform ran to its end (this program's, cut short only
        // before its record was retired, or another Quenzel's on the same file).
        // The file is whole as it is; rolling it back would undo finished work.
        Restoration finished;
        finished.finished = true;
        return finished;
    }
    if (mode == RecoveryMode::DryRun) {
        return {"", true, false, false};  // would write: everything is judged by now
    }
    if (judgement.newSectors > 0) {
        std::string problem = WriteBack(file, record, key, judgement);
        if (!problem.empty()) {
            file.Sync();
            return {problem, true, false, false};
        }
    }
    RestoreEnd(file, begun, size, dataLength);
    file.Sync();
    return {"", true, false, false};
}

}  // namespace

std::vector<InterruptedFile> FindInterrupted() {
    std::vector<InterruptedFile> found;
    journal::ForEachIdleJournal([&](journal::IdleJournal& journal) {
        for (const auto* record : journal.Pending()) {
            found.push_back(Describe(record->file));
        }
    });
    return found;
}

std::vector<RecoveryResult> RecoverInterrupted(const key::Key& key, RecoveryMode mode) {
    const bool dryRun = mode == RecoveryMode::DryRun;
    std::vector<RecoveryResult> results;
    journal::ForEachIdleJournal([&](journal::IdleJournal& journal) {
        for (const auto* record : journal.Pending()) {
            if (record->file.passwordTag != key.PasswordTag()) {
                continue;  // only its own password can tell old bytes from new
            }
            RecoveryResult result;
            result.file = Describe(record->file);
            result.dryRun = dryRun;
            try {
                Placement placement = PlaceRecordedFile(record->file);
                if (!placement.problem.empty()) {
                    result.problem = placement.problem;
                } else if (!placement.file) {
                    result.unplaced = true;
                } else {
                    Restoration restoration =
                        Restore(*record, key, *placement.file, placement, mode);
                    const Placement* used = &placement;
                    std::optional<Placement> atPath;
                    if (restoration.unplaced && placement.byIdentity && !placement.atItsPath) {
                        // The number found elsewhere may have been given again; a copy
                        // put back at the path can still show the interrupted writing.
                        placement.file.reset();
                        atPath.emplace(PlaceAtRecordedPath(record->file));
                        if (atPath->file) {
                            used = &*atPath;
                            restoration = Restore(*record, key, *atPath->file, *atPath, mode);
                        }
                    }
                    if (restoration.unplaced) {
                        result.unplaced = true;
                    } else {
                        if (used->file->Path() != record->file.path) {
                            result.renamedTo = used->file->Path();
                        }
                        result.problem = restoration.problem;
                        if (restoration.problem.empty() || restoration.retire) {
                            if (!dryRun) {
                                journal.Retire(record->file.id);
                            }
                            result.restored = restoration.problem.empty() && restoration.wrote;
                            result.finished = restoration.finished;
                            result.unchanged = restoration.problem.empty() && !restoration.wrote &&
                                               !restoration.finished;
                            result.retired = !restoration.problem.empty();
                        }
                    }
                }
            } catch (const std::exception& e) {
                result.problem = e.what();
            }
            results.push_back(std::move(result));
        }
    });
    return results;
}

std::vector<InterruptedFile> ForgetInterrupted(const std::string& path) {
    const std::string absolute = platform::AbsolutePath(path);
    std::vector<InterruptedFile> forgotten;
    journal::ForEachIdleJournal([&](journal::IdleJournal& journal) {
        for (const auto* record : journal.Pending()) {
            if (record->file.path == absolute) {
                forgotten.push_back(Describe(record->file));
                journal.Retire(record->file.id);
            }
        }
    });
    return forgotten;
}

std::vector<std::string> DescribeOtherJournals() {
    std::vector<std::string> lines;
    for (const auto& other : journal::FindOtherJournals()) {
        if (other.otherVersion) {
            lines.push_back(core::Fill(
                core::Tr(
                    "Journal %1 was written by another version of Quenzel; it is left untouched"),
                {other.path}));
        }
        for (const auto& begun : other.pending) {
            lines.push_back(
                core::Fill(core::Tr("%1: another Quenzel is working; its files are not touched"),
                           {begun.path}));
        }
    }
    return lines;
}

namespace {

// The device numbers recorded files' file systems have now, each looked up
// once, and only for the files that wait.
class DevicesNow {
  public:
    std::optional<uint64_t> Of(const InterruptedFile& file) {
        if (file.fsid == 0) {
            return std::nullopt;
        }
        if (const auto known = devices_.find(file.fsid); known != devices_.end()) {
            return known->second;
        }
        const auto device = platform::DeviceOfFileSystem(file.fsid, file.topFolder);
        if (device) {
            devices_[file.fsid] = *device;
        }
        return device;
    }

  private:
    std::map<uint64_t, uint64_t> devices_;
};

}  // namespace

AwaitingRecovery AwaitingRecovery::Find() {
    AwaitingRecovery awaiting;
    DevicesNow devices;
    auto add = [&](InterruptedFile file, bool elsewhere) {
        const auto now = devices.Of(file);
        const uint64_t inode = file.inode;
        const uint64_t recorded = file.device;
        if (now && *now != recorded) {
            awaiting.byIdentity_.emplace(std::pair{*now, inode}, Waiting{file, elsewhere});
        }
        awaiting.byIdentity_.emplace(std::pair{recorded, inode},
                                     Waiting{std::move(file), elsewhere});
    };
    for (auto& file : FindInterrupted()) {
        add(std::move(file), false);
    }
    for (const auto& other : journal::FindOtherJournals()) {
        for (const auto& begun : other.pending) {
            add(Describe(begun), true);
        }
    }
    return awaiting;
}

std::optional<std::string> AwaitingRecovery::SkipLine(
    const std::string& path, std::pair<uint64_t, uint64_t> identity) const {
    const auto found = byIdentity_.find(identity);
    if (found == byIdentity_.end()) {
        return std::nullopt;
    }
    if (found->second.elsewhere) {
        return core::Fill(core::Tr("Skipping %1 because another Quenzel is working on it"), {path});
    }
    return core::Fill(found->second.file.direction == Direction::Encipher
                          ? core::Tr("Skipping %1 because its interrupted enciphering waits for "
                                     "recovery")
                          : core::Tr("Skipping %1 because its interrupted deciphering waits for "
                                     "recovery"),
                      {path});
}

std::string DescribeInterrupted(const InterruptedFile& file) {
    return core::Fill(file.direction == Direction::Encipher
                          ? core::Tr("Interrupted enciphering of %1: it is restored when its "
                                     "password is set")
                          : core::Tr("Interrupted deciphering of %1: it is restored when its "
                                     "password is set"),
                      {file.path});
}

namespace {

// path as one word of a shell command line.
std::string ShellWord(const std::string& path) {
    const bool plain = !path.empty() && path.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789/._+-,:@%=") == std::string::npos;
    if (plain) {
        return path;
    }
    std::string word = "'";
    for (const char c : path) {
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

}  // namespace

std::string DescribeRecovery(const RecoveryResult& result) {
    const std::string& path = result.file.path;
    // Translators: %1 is the file's old path, %2 where it is now.
    const std::string name = result.renamedTo.empty()
                                 ? path
                                 : core::Fill(core::Tr("%1 (now %2)"), {path, result.renamedTo});
    const bool enciphering = result.file.direction == Direction::Encipher;
    if (result.restored) {
        const char* text =
            result.dryRun
                ? (enciphering ? core::Tr("Would restore %1 as it was before the interrupted "
                                          "enciphering")
                               : core::Tr("Would restore %1 as it was before the interrupted "
                                          "deciphering"))
                : (enciphering
                       ? core::Tr("Restored %1 as it was before the interrupted enciphering")
                       : core::Tr("Restored %1 as it was before the interrupted deciphering"));
        return core::Fill(text, {name});
    }
    if (result.unchanged) {
        return core::Fill(
            enciphering
                ? core::Tr(
                      "Nothing to restore in %1: the interrupted enciphering had not changed it")
                : core::Tr(
                      "Nothing to restore in %1: the interrupted deciphering had not changed it"),
            {name});
    }
    if (result.finished) {
        return core::Fill(enciphering
                              ? core::Tr("Nothing to restore in %1: the interrupted "
                                         "enciphering had finished it; it is left enciphered")
                              : core::Tr("Nothing to restore in %1: the interrupted "
                                         "deciphering had finished it; it is left deciphered"),
                          {name});
    }
    if (result.unplaced) {
        return core::Fill(
            core::Tr("Cannot restore %1: it is not at that path, and no file below %2 is the one "
                     "that was being changed; its record is kept. Put the file back and recover "
                     "again, or drop the record with: quenzel-cli recover --forget %3"),
            {path, result.file.topFolder, ShellWord(path)});
    }
    return core::Fill(core::Tr("Cannot restore %1: %2"), {name, result.problem});
}

}  // namespace quenzel::encipher
