/*
 * Checks an enciphered file against its trailer and passes its plaintext on. DecipherToStream
 * compares the trailer's tag with the key's, then runs DecipherPass without a consumer to get the
 * CRC. A file of one chunk is then served from the buffer that pass filled, while a longer one
 * goes through a second pass that feeds the sink. Each pass makes its own generator, because the
 * keystream has to start again at the file's first byte.
 */
#include "encipher/DecipherToStream.h"

#include <algorithm>
#include <optional>

#include "core/Errors.h"
#include "core/Translate.h"
#include "encipher/Crc32.h"
#include "encipher/FileGenerator.h"
#include "encipher/KeystreamPipe.h"
#include "encipher/Trailer.h"
#include "encipher/Transform.h"
#include "platform/File.h"
#include "platform/SecretPages.h"

namespace quenzel::encipher {

namespace {

using platform::File;

// One chunk of plaintext, in pages kept out of dumps and swap, zeroed when done.
class PlaintextChunk {
  public:
    // An enciphered empty file has no data bytes, so the size is raised to 1 and the allocation is
    // never asked for zero.
    explicit PlaintextChunk(size_t size)
        : size_(std::max<size_t>(size, 1)),
          data_(static_cast<uint8_t*>(platform::AllocateSecretPages(size_))) {}
    ~PlaintextChunk() { platform::FreeSecretPages(data_, size_); }
    // A copy would free the same pages a second time.
    PlaintextChunk(const PlaintextChunk&) = delete;
    PlaintextChunk& operator=(const PlaintextChunk&) = delete;

    uint8_t* Data() { return data_; }

  private:
    // Must stay declared before data_, whose initializer reads it.
    size_t size_;
    uint8_t* data_;
};

// One pass over the file's data: each chunk read, deciphered, added to the CRC
// and handed to use (when given). Returns the CRC register.
uint32_t DecipherPass(File& file, const key::Key& key, const std::string& path, int64_t dataLength,
                      PlaintextChunk& chunk, const std::function<bool(const uint8_t*, size_t)>& use,
                      const std::function<void()>& stop) {
    auto generator = MakeFileGenerator(path, key);
    std::optional<KeystreamPipe> pipe;
    // From here either the pipe or the local generator supplies the keystream. The pipe takes the
    // generator by move, so the generator is used below only when there is no pipe.
    if (dataLength > static_cast<int64_t>(kChunkSize)) {
        pipe.emplace(FileKeystream(std::move(generator)), dataLength, kChunkSize);
    }
    uint32_t crc = kCrcPreset;
    for (int64_t at = 0; at < dataLength;) {
        // With dataLength at kChunkSize + 1 the loop runs twice, the second time with n = 1.
        const auto n = static_cast<size_t>(std::min<int64_t>(kChunkSize, dataLength - at));
        if (file.ReadAt(chunk.Data(), n, at) != n) {
            throw core::EFileError(
                path, core::Fill(
                          core::Tr("Cannot read \"%1\": the file became shorter while it was read"),
                          {path}));
        }
        if (pipe) {
            XorInto(chunk.Data(), pipe->Next(), n);
        } else {
            generator.XorBytes(chunk.Data(), static_cast<int64_t>(n));
        }
        // The CRC covers plaintext, so it is updated after the XOR.
        crc = UpdateCrc32(crc, chunk.Data(), n);
        // Leaving here returns the CRC of only part of the file; the caller must look at
        // readerGone before it compares.
        if (use && !use(chunk.Data(), n)) {
            break;
        }
        at += static_cast<int64_t>(n);
        // Unlike use, stop is called without a test for empty, so it must hold a callable.
        stop();
    }
    return crc;
}

}  // namespace

StreamOutcome DecipherToStream(const key::Key& key, const std::string& path,
                               const PlaintextSink& sink, const std::function<void()>& stop) {
    File file = File::OpenUnlocked(path);
    const int64_t size = file.SizeWhenOpened();
    // A file shorter than a trailer is not read at all, as the offset would be negative. One of
    // exactly kTrailerSize bytes is valid and has a data length of 0.
    const std::optional<Trailer> trailer =
        size >= kTrailerSize ? Trailer::ReadAt(file, size - kTrailerSize) : std::nullopt;
    if (!trailer || !trailer->Carries(key.PasswordTag())) {
        return StreamOutcome::NotEnciphered;
    }
    const int64_t dataLength = size - kTrailerSize;
    const bool oneChunk = dataLength <= static_cast<int64_t>(kChunkSize);
    PlaintextChunk chunk(oneChunk ? static_cast<size_t>(dataLength) : kChunkSize);

    if (DecipherPass(file, key, path, dataLength, chunk, nullptr, stop) != trailer->Crc()) {
        return StreamOutcome::CrcMismatch;
    }
    if (oneChunk) {  // still in the chunk, checked
        // Empty plaintext counts as written without a call to the sink.
        return dataLength == 0 || sink(chunk.Data(), static_cast<size_t>(dataLength))
                   ? StreamOutcome::Written
                   : StreamOutcome::ReaderGone;
    }
    bool readerGone = false;
    const uint32_t written = DecipherPass(
        file, key, path, dataLength, chunk,
        [&](const uint8_t* bytes, size_t n) { return !(readerGone = !sink(bytes, n)); }, stop);
    if (readerGone) {
        return StreamOutcome::ReaderGone;
    }
    if (written != trailer->Crc()) {
        throw core::EFileError(path, core::Fill(core::Tr("\"%1\" changed while it was read: what "
                                                         "was written of it is not its content"),
                                                {path}));
    }
    return StreamOutcome::Written;
}

}  // namespace quenzel::encipher
