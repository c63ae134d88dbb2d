#include "encipher/Transform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "batch/LockProbe.h"
#include "core/Errors.h"
#include "core/SecureZero.h"
#include "core/Translate.h"
#include "encipher/Crc32.h"
#include "encipher/FileGenerator.h"
#include "encipher/JournalAhead.h"
#include "encipher/KeystreamPipe.h"
#include "encipher/Recovery.h"
#include "journal/Journal.h"
#include "platform/AppFolderGuard.h"
#include "platform/File.h"
#include "platform/Folder.h"

namespace quenzel::encipher {

using platform::Access;
using platform::File;

namespace {

// Keystream chunks in the ring, the one being XORed included.
constexpr int kKeystreamRing = 8;

// A transform's transfer buffer, sized to the file up to one journal window;
// whatever the transform put in it is zeroed when it returns. One per call, so
// workers of a batch never share one.
class ChunkBuffer {
  public:
    explicit ChunkBuffer(int64_t dataLength)
        : size_(static_cast<size_t>(std::clamp<int64_t>(dataLength, 1, journal::kWindowSize))),
          data_(new uint8_t[size_]) {}
    ~ChunkBuffer() { core::SecureZero(data_.get(), used_); }
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;

    uint8_t* Data() { return data_.get(); }
    size_t Size() const { return size_; }
    void Used(size_t n) { used_ = std::max(used_, n); }

  private:
    size_t size_;
    std::unique_ptr<uint8_t[]> data_;
    size_t used_ = 0;
};

std::string Hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string CheckOrSkipLine(const std::string& path, Direction direction, bool checkOnly,
                            bool eligible) {
    if (direction == Direction::Encipher) {
        if (checkOnly) {
            return core::Fill(eligible
                                  ? core::Tr("%1 can be enciphered with current password.")
                                  : core::Tr("%1 is already enciphered with current password."),
                              {path});
        }
        return core::Fill(
            core::Tr("Skipping %1 because it is already encrypted with same password"), {path});
    }
    if (checkOnly) {
        return core::Fill(eligible ? core::Tr("%1 can be deciphered with current password.")
                                   : core::Tr("%1 is not encrypted or password incorrect."),
                          {path});
    }
    return core::Fill(core::Tr("Skipping %1 because it is not encrypted or wrong password"),
                      {path});
}

// Thrown inside the transform to take the rollback's way out; never leaves it.
struct CrcMismatchFound {};

core::EFileError BecameShorter(const std::string& path) {
    return core::EFileError(
        path,
        core::Fill(core::Tr("Cannot read \"%1\": the file became shorter while it was in use"),
                   {path}));
}

void ReadExactly(File& file, uint8_t* buffer, size_t count, int64_t offset) {
    if (file.ReadAt(buffer, count, offset) != count) {
        throw BecameShorter(file.Path());
    }
}

// XORs the first `xored` bytes back with a fresh generator (same key, same name,
// same stream) and puts the trailer back as it was.
void RollBack(File& file, const std::string& path, const key::Key& key, Direction direction,
              int64_t xored, int64_t dataLength, const std::optional<Trailer>& originalTrailer,
              bool truncated, ChunkBuffer& buffer) {
    auto generator = MakeFileGenerator(path, key);
    for (int64_t offset = 0; offset < xored;) {
        const auto n = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(buffer.Size()), xored - offset));
        ReadExactly(file, buffer.Data(), n, offset);
        buffer.Used(n);
        generator.XorBytes(buffer.Data(), static_cast<int64_t>(n));
        file.WriteAt(buffer.Data(), n, offset);
        offset += static_cast<int64_t>(n);
    }
    if (direction == Direction::Encipher) {
        file.Truncate(dataLength);
    } else if (truncated) {
        originalTrailer->WriteAt(file, dataLength);
    }
    file.Sync();
}

}  // namespace

std::string LeftEncipheredLine(const std::string& path) {
    return core::Fill(core::Tr("File %1 was left enciphered as it was: it does not decipher to its "
                               "original bytes under this name and password (a file's name is "
                               "part of its key)"),
                      {path});
}

bool HasPasswordTag(const std::string& path, const std::array<uint8_t, 8>& passwordTag,
                    const platform::Folder* beneath) {
    File file = File::OpenExclusive(path, Access::Read, beneath);
    return Trailer::FileEndsInTag(file, passwordTag);
}

namespace {

// A single file's command logs its own start and result, refuses the app folder
// and a file another program holds open, and looks up what waits for recovery;
// a file of a batch leaves those to the batch.
enum class Scope { SingleFile, BatchFile };

TransformOutcome TransformOpen(const key::Key& key, File& file, const std::string& path,
                               Operation operation, Scope scope, core::Feedback& feedback,
                               const MadeAhead& ahead);

TransformOutcome OpenAndTransform(const key::Key& key, const std::string& path, Operation operation,
                                  Scope scope, core::Feedback& feedback, const MadeAhead& ahead) {
    const Direction direction = operation.direction;
    const bool checkOnly = operation.checkOnly;
    if (scope == Scope::SingleFile && !checkOnly) {
        platform::RefuseAppFolderTarget(path);
    }
    std::optional<File> file;
    if (checkOnly) {
        file.emplace(File::OpenExclusive(path, Access::Read));
    } else {
        try {
            file.emplace(File::OpenExclusive(path, Access::ReadWrite));
        } catch (const core::EFileError& e) {
            if (e.Code() != EACCES && e.Code() != EROFS) {
                throw;
            }
            // A file that is skipped is never opened for writing: a read-only
            // one that is not eligible is only reported.
            File readOnly = File::OpenExclusive(path, Access::Read);
            const bool eligible = (direction == Direction::Encipher) !=
                                  Trailer::FileEndsInTag(readOnly, key.PasswordTag());
            if (eligible) {
                throw;
            }
            feedback.LogLine(CheckOrSkipLine(path, direction, false, false));
            return TransformOutcome::Skipped;
        }
    }
    return TransformOpen(key, *file, path, operation, scope, feedback, ahead);
}

}  // namespace

TransformOutcome TransformFileDetailed(const key::Key& key, const std::string& path,
                                       Operation operation, core::Feedback& feedback,
                                       const batch::Durability& durability) {
    return OpenAndTransform(key, path, operation, Scope::SingleFile, feedback,
                            {.durability = durability});
}

TransformOutcome TransformBatchFile(const key::Key& key, const std::string& path,
                                    Operation operation, core::Feedback& feedback,
                                    const MadeAhead& ahead) {
    return OpenAndTransform(key, path, operation, Scope::BatchFile, feedback, ahead);
}

TransformOutcome TransformOpenFile(const key::Key& key, File& file, const std::string& path,
                                   Operation operation, core::Feedback& feedback,
                                   const MadeAhead& ahead) {
    return TransformOpen(key, file, path, operation, Scope::BatchFile, feedback, ahead);
}

namespace {

TransformOutcome TransformOpen(const key::Key& key, File& file, const std::string& path,
                               Operation operation, Scope scope, core::Feedback& feedback,
                               const MadeAhead& ahead) {
    PreparedRecord* const prepared = ahead.prepared;
    const AwaitingRecovery* awaiting = ahead.awaiting;
    const bool singleFile = scope == Scope::SingleFile;
    const Direction direction = operation.direction;
    const bool checkOnly = operation.checkOnly;
    const bool enciphering = direction == Direction::Encipher;
    if (!checkOnly) {
        std::optional<AwaitingRecovery> found;
        if (!awaiting && singleFile) {
            awaiting = &found.emplace(AwaitingRecovery::Find());
        }
        const auto [device, inode] = file.Identity();
        if (const auto line = awaiting ? awaiting->SkipLine(path, {device, inode}) : std::nullopt) {
            feedback.LogLine(*line);
            return TransformOutcome::Skipped;
        }
    }
    const int64_t size = file.SizeWhenOpened();
    // A file of one window is read whole, once: its data and its trailer together.
    const bool whole = !checkOnly && size <= static_cast<int64_t>(journal::kWindowSize);
    ChunkBuffer wholeFile(whole ? size : 0);
    if (whole) {
        ReadExactly(file, wholeFile.Data(), static_cast<size_t>(size), 0);
        wholeFile.Used(static_cast<size_t>(size));
    }
    const uint8_t* wholeTrailer =
        whole && size >= kTrailerSize ? wholeFile.Data() + (size - kTrailerSize) : nullptr;
    const bool tagged = whole ? wholeTrailer && std::memcmp(wholeTrailer, key.PasswordTag().data(),
                                                            Trailer::kTagSize) == 0
                              : Trailer::FileEndsInTag(file, key.PasswordTag());
    const bool eligible = enciphering != tagged;
    if (checkOnly || !eligible) {
        feedback.LogLine(CheckOrSkipLine(path, direction, checkOnly, eligible));
        if (!checkOnly) {
            return TransformOutcome::Skipped;
        }
        return eligible ? TransformOutcome::CheckedEligible : TransformOutcome::CheckedNotEligible;
    }
    const std::string recorded = RecordablePath(path, ahead.absolute);  // refused before any change

    if (singleFile) {
        feedback.LogLine(core::Fill(enciphering ? core::Tr("File %1 enciphering started")
                                                : core::Tr("File %1 deciphering started"),
                                    {path}));
        feedback.SetCounterText("1/1");
        feedback.SetStatusText(enciphering ? core::Tr("Enciphering single file")
                                           : core::Tr("Deciphering single file"));
    }

    int64_t dataLength = DataLengthOf(direction, size);  // negative: refused below
    FileKeystream keystream =
        ahead.keystream ? ahead.keystream(dataLength) : FileKeystream(MakeFileGenerator(path, key));
    // What another program writes into the file meanwhile would land inside the ciphertext.
    if (singleFile && batch::HeldByAnother(file.Identity(), nullptr)) {
        throw core::EFileError::InUse(path);
    }
    std::optional<Trailer> trailer;
    uint32_t storedCrc = 0;
    if (!enciphering) {
        if (size < kTrailerSize) {
            throw core::EFileError(
                path, core::Fill(core::Tr("Cannot decipher \"%1\": it has no trailer"), {path}));
        }
        if (whole) {
            Trailer::Bytes bytes;
            std::memcpy(bytes.data(), wholeTrailer, kTrailerSize);
            trailer.emplace(bytes);
        } else {
            trailer = Trailer::ReadAt(file, dataLength);
        }
        if (!trailer) {
            throw BecameShorter(file.Path());
        }
        storedCrc = trailer->Crc();
    }

    // Two windows: the next one's checksums reach the journal while this one is written.
    ChunkBuffer buffers[2] = {
        ChunkBuffer(whole ? 0 : dataLength),
        ChunkBuffer(dataLength > static_cast<int64_t>(journal::kWindowSize) ? dataLength : 0)};
    ChunkBuffer* windows[2] = {whole ? &wholeFile : &buffers[0], &buffers[1]};
    // Beyond one chunk the keystream is made on a second thread, chunks ahead:
    // enough to carry on while this one waits at a window's end.
    std::optional<KeystreamPipe> pipe;
    if (dataLength > static_cast<int64_t>(kChunkSize)) {
        pipe.emplace(std::move(keystream), dataLength, kChunkSize, kKeystreamRing);
    }
    const bool sync = ahead.durability.flushFile;
    feedback.SetFileProgress(dataLength, 0);
    if (singleFile) {
        feedback.SetTotalProgress(dataLength, 0);
    }

    journal::Session session(ahead.durability.journal);
    journal::FileRecord record;
    // Reads the window at offset into window; the mark to wait for before any of
    // it is overwritten (its sectors as they are, in the journal).
    auto readWindow = [&](int64_t offset, ChunkBuffer& window) {
        const auto n =
            static_cast<size_t>(std::min<int64_t>(journal::kWindowSize, dataLength - offset));
        ReadExactly(file, window.Data(), n, offset);
        window.Used(n);
        return n;
    };
    // The file's record, made here or ahead of time, and the mark of its first window.
    auto recordFile = [&]() -> uint64_t {
        size_t n = static_cast<size_t>(dataLength);  // a whole file is read already
        if (!whole && dataLength > 0) {
            n = readWindow(0, buffers[0]);
        }
        const auto begun = DescribeForJournal(file, path, direction, size, key.PasswordTag(),
                                              enciphering ? nullptr : trailer->AsBytes().data(),
                                              &recorded, PlaceFor(ahead));
        if (prepared && StillDescribes(*prepared, begun, windows[0]->Data(), n)) {
            record = std::move(prepared->record);
            return prepared->mark;
        }
        if (prepared) {
            prepared->record.Retire();
        }
        record = session.Begin(begun);
        return n > 0 ? record.AddWindow(0, windows[0]->Data(), n) : record.Flush();
    };

    uint32_t crc = kCrcPreset;
    int64_t xored = 0;  // bytes of the file that are XORed on disk
    bool truncated = false;
    // Deciphered to other bytes than were enciphered (another name, another
    // file's trailer, damage): the file is put back as it was, still enciphered.
    bool crcMismatch = false;
    try {
        int64_t done = 0;
        int current = 0;
        uint64_t mark = recordFile();
        while (done < dataLength) {
            const int64_t windowEnd = std::min<int64_t>(done + journal::kWindowSize, dataLength);
            uint64_t nextMark = 0;
            if (windowEnd < dataLength) {
                ChunkBuffer& next = *windows[1 - current];
                nextMark = record.AddWindow(windowEnd, next.Data(), readWindow(windowEnd, next));
            }
            record.WaitDurable(mark);
            uint8_t* window = windows[current]->Data();
            for (int64_t at = done; at < windowEnd;) {
                const auto n = static_cast<size_t>(std::min<int64_t>(kChunkSize, windowEnd - at));
                uint8_t* bytes = window + (at - done);
                if (enciphering) {
                    crc = UpdateCrc32(crc, bytes, n);
                }
                if (pipe) {
                    XorInto(bytes, pipe->Next(), n);
                } else {
                    keystream.XorBytes(bytes, static_cast<int64_t>(n));
                }
                if (!enciphering) {
                    crc = UpdateCrc32(crc, bytes, n);
                }
                size_t written = 0;
                try {
                    file.WriteAt(bytes, n, at, &written);
                } catch (...) {
                    xored += static_cast<int64_t>(written);
                    throw;
                }
                if (sync && dataLength > static_cast<int64_t>(kChunkSize)) {
                    // The disk takes this chunk while the next one is worked on, so
                    // the flush at the end is short.
                    file.StartWriteback(at, static_cast<int64_t>(n));
                }
                at += static_cast<int64_t>(n);
                xored = at;
                feedback.SetFileProgress(dataLength, at);
                if (singleFile) {
                    feedback.SetTotalProgress(dataLength, at);
                }
                feedback.Pump();
            }
            done = windowEnd;
            current = 1 - current;
            mark = nextMark;
        }
        record.WaitDurable(mark);
        if (enciphering) {
            Trailer(key.PasswordTag(), crc).WriteAt(file, dataLength);
        } else if (crc != storedCrc) {
            crcMismatch = true;
            throw CrcMismatchFound();
        } else {
            // Only now: an interrupted deciphering leaves a file that still deciphers.
            file.Truncate(dataLength);
            truncated = true;
        }
        if (sync) {
            file.Sync();
        }
    } catch (...) {
        auto failure = std::current_exception();
        pipe.reset();
        try {
            RollBack(file, path, key, direction, xored, dataLength, trailer, truncated,
                     *windows[0]);
        } catch (const std::exception& rollBackError) {
            std::string message;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                message = e.what();
            } catch (const CrcMismatchFound&) {
                message =
                    core::Fill(core::Tr("\"%1\" does not decipher to its original bytes"), {path});
            } catch (...) {
                message = core::Tr("Unknown error");
            }
            // The record stays: recovery can finish what the rollback could not.
            // Translators: %1 is the error that stopped the work, %2 the one that stopped its
            // undoing.
            throw core::EFileError(path,
                                   core::Fill(core::Tr("%1; the file could not be restored: %2"),
                                              {message, rollBackError.what()}));
        }
        record.Retire();
        if (prepared) {
            prepared->record.Retire();
        }
        if (!crcMismatch) {
            std::rethrow_exception(failure);
        }
    }
    record.Retire();
    file.Close();

    if (crcMismatch) {
        feedback.LogLine(core::Fill(
            core::Tr("File was deciphered incorrectly, need CRC 0x%1, but calculated 0x%2"),
            {Hex8(storedCrc), Hex8(crc)}));
        feedback.LogLine(LeftEncipheredLine(path));
    } else if (!enciphering) {
        feedback.LogLine(core::Fill(core::Tr("File CRC is 0x%1"), {Hex8(crc)}));
    }
    if (singleFile) {
        if (!crcMismatch) {
            feedback.LogLine(core::Fill(enciphering ? core::Tr("File %1 enciphering completed")
                                                    : core::Tr("File %1 deciphering completed"),
                                        {path}));
        }
        feedback.SetCounterText("0/0");
        feedback.SetStatusText(core::Tr("Done"));
    }
    return crcMismatch ? TransformOutcome::CrcMismatch : TransformOutcome::Transformed;
}

}  // namespace

bool TransformFile(const key::Key& key, const std::string& path, Operation operation,
                   core::Feedback& feedback, const batch::Durability& durability) {
    return TransformFileDetailed(key, path, operation, feedback, durability) ==
           TransformOutcome::Transformed;
}

}  // namespace quenzel::encipher
