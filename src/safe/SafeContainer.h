#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "core/Feedback.h"
#include "key/Key.h"
#include "safe/ContainerSnapshot.h"
#include "safe/RecordStore.h"
#include "safe/SecureBytes.h"

namespace quenzel::safe {

// "safe.pak": PasswordTag (8 bytes), N (int32), and when N > 0 the payload's
// length L (int32) and the payload: the N slots compressed with bzip2, then
// enciphered. docs/format.md has it byte by byte.
constexpr std::size_t kTagSize = 8;
constexpr std::size_t kEmptyContainerSize = 12;
constexpr std::size_t kHeaderSize = 16;
// N × 84,745 is counted in signed 32 bits.
constexpr int32_t kMaxSlots = 25340;
constexpr int kDefaultBlockSize = 9;

// A container the loader refuses (cut short, impossible sizes, excess data), or a
// safe too large to save; names the file.
class ESafeFormatError : public std::runtime_error {
  public:
    ESafeFormatError(const std::string& path, const std::string& message)
        : std::runtime_error(message), path_(path) {}
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// Writes records under key. The old file stays whole until the new one is
// complete on disk (a temporary file renamed over it, mode 0600). Throws
// core::EFileError, settings::ESettingsError, EBZip2Error or ESafeFormatError;
// the file at path is then as it was.
void WriteContainer(const key::Key& key, const std::string& path, const RecordStore& records,
                    core::Feedback& feedback);

// Reads the container at path into records, which should be empty; the tag is
// not compared (see SafeTagMatches). Trusts nothing in the file: whatever it
// refuses, or whatever fails, throws. Gives what the file was when read, so that
// a later save can tell whether it changed since.
ContainerSnapshot ReadContainer(const key::Key& key, const std::string& path, RecordStore& records,
                                core::Feedback& feedback);

// Whether the file's first 8 bytes, the missing ones taken as zero, are key's PasswordTag.
bool SafeTagMatches(const key::Key& key, const std::string& path);

// Enciphers or deciphers in place: XOR with a fresh generator keyed from
// KeyBlock and re-keyed with IvMask.
void CipherSafePayload(const key::Key& key, std::span<uint8_t> payload);

}  // namespace quenzel::safe
