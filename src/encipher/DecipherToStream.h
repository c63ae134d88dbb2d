#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "key/Key.h"

namespace quenzel::encipher {

// How DecipherToStream ended.
enum class StreamOutcome {
    Written,        // every plaintext byte went to the sink, its CRC checked
    NotEnciphered,  // no trailer carrying the password's tag: nothing written
    CrcMismatch,    // does not decipher to its original bytes here: nothing written
    ReaderGone,     // the sink refused a chunk; what it took before stands
};

// Takes count plaintext bytes; false when whoever reads them has gone away.
using PlaintextSink = std::function<bool(const uint8_t* bytes, size_t count)>;

// Deciphers the enciphered file at path under key to sink, leaving the file as
// it is: opened for reading only, no lock taken, no journal. The CRC is only
// known at the end, so nothing reaches the sink before it is checked: a file of
// up to one chunk is held and checked in one pass; a longer one is deciphered
// twice, once to check and once to write, in constant memory. A file changed
// between the two passes is an EFileError after the fact. stop is called
// between chunks and may throw to abandon the work (Ctrl-C).
StreamOutcome DecipherToStream(const key::Key& key, const std::string& path,
                               const PlaintextSink& sink, const std::function<void()>& stop);

}  // namespace quenzel::encipher
