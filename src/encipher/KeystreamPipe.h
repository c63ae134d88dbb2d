#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/StoppableThread.h"
#include "encipher/FileKeystream.h"

namespace quenzel::encipher {

// Produces a file's keystream chunk by chunk on a thread of its own, several
// chunks ahead of the caller, so that generating the keystream overlaps reading,
// XORing, checksumming and writing, and goes on while the caller waits at a
// journal window's end (its next window read, its checksums flushed).
class KeystreamPipe {
  public:
    // ring: the chunks made at most ahead, the one the caller holds included.
    KeystreamPipe(FileKeystream keystream, int64_t length, size_t chunkSize, int ring = 2);
    ~KeystreamPipe();  // stops the thread and zeroes the buffers
    KeystreamPipe(const KeystreamPipe&) = delete;
    KeystreamPipe& operator=(const KeystreamPipe&) = delete;

    // The keystream of the next chunk (chunkSize bytes, fewer for the last),
    // valid until the next call; the previous chunk's buffer goes back to the thread.
    const uint8_t* Next();

  private:
    void Produce(std::stop_token stop);

    FileKeystream keystream_;
    const int64_t length_;
    const size_t chunkSize_;
    std::vector<std::unique_ptr<uint8_t[]>> buffers_;  // a ring
    std::mutex mutex_;
    std::condition_variable_any changed_;  // wakes on a stop too
    int64_t produced_ = 0;                 // chunks filled
    int64_t released_ = 0;                 // chunks the caller is done with
    bool holding_ = false;                 // the caller holds chunk released_
    core::StoppableThread thread_;
};

// buffer[i] ^= keystream[i] for count bytes.
void XorInto(uint8_t* buffer, const uint8_t* keystream, size_t count);

}  // namespace quenzel::encipher
