/*
 * Hands a file's keystream from a producing thread to one caller through a ring of buffers. Two
 * counters under one mutex steer it: the thread fills a buffer while fewer than the ring's size
 * are outstanding, and the caller's next request gives back the one it held.
 */
#include "encipher/KeystreamPipe.h"

#include <algorithm>
#include <cstring>

#include "core/SecureZero.h"

namespace quenzel::encipher {

namespace {

// Enough buffers for the whole length rounded up to chunks, but at least 1 and at most max(most,
// 2): 2.5 chunks with most 4 give 3, and a length of 0 gives 1.
std::vector<std::unique_ptr<uint8_t[]>> Ring(int64_t length, size_t chunkSize, int most) {
    const auto chunk = static_cast<int64_t>(chunkSize);
    std::vector<std::unique_ptr<uint8_t[]>> ring(static_cast<size_t>(
        std::clamp<int64_t>((length + chunk - 1) / chunk, 1, std::max(most, 2))));
    for (auto& buffer : ring) {
        buffer = std::make_unique<uint8_t[]>(chunkSize);
    }
    return ring;
}

}  // namespace

KeystreamPipe::KeystreamPipe(FileKeystream keystream, int64_t length, size_t chunkSize, int ring)
    : keystream_(std::move(keystream)),
      length_(length),
      chunkSize_(chunkSize),
      buffers_(Ring(length, chunkSize, ring)),
      thread_([this](std::stop_token stop) { Produce(stop); }) {}

KeystreamPipe::~KeystreamPipe() {
    // Stopped before the zeroing, since the thread may still be filling a buffer.
    thread_.Stop();
    for (auto& buffer : buffers_) {
        core::SecureZero(buffer.get(), chunkSize_);
    }
}

void KeystreamPipe::Produce(std::stop_token stop) {
    const int64_t chunks =
        (length_ + static_cast<int64_t>(chunkSize_) - 1) / static_cast<int64_t>(chunkSize_);
    for (int64_t chunk = 0; chunk < chunks; ++chunk) {
        {
            std::unique_lock lock(mutex_);
            const auto ring = static_cast<int64_t>(buffers_.size());
            // A stop ends it also while the ring has room: a rollback waits for it.
            if (!changed_.wait(lock, stop, [&] { return produced_ - released_ < ring; }) ||
                stop.stop_requested()) {
                return;
            }
        }
        // The buffer is the thread's alone until produced_ says otherwise.
        const int64_t offset = chunk * static_cast<int64_t>(chunkSize_);
        const auto n = std::min(static_cast<int64_t>(chunkSize_), length_ - offset);
        keystream_.FillBytes(buffers_[static_cast<size_t>(chunk) % buffers_.size()].get(), n);
        {
            const std::lock_guard lock(mutex_);
            ++produced_;
        }
        changed_.notify_all();
    }
}

const uint8_t* KeystreamPipe::Next() {
    std::unique_lock lock(mutex_);
    // The first call has nothing to give back.
    if (holding_) {
        ++released_;
        changed_.notify_all();
    }
    // Call this at most once per chunk: after the last one produced_ stays put and the wait would
    // not end.
    changed_.wait(lock, [&] { return produced_ > released_; });
    holding_ = true;
    return buffers_[static_cast<size_t>(released_) % buffers_.size()].get();
}

void XorInto(uint8_t* buffer, const uint8_t* keystream, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t a;
        uint64_t b;
        // memcpy allows buffers of any alignment; 20 bytes go as two words and four single bytes.
        std::memcpy(&a, buffer + i, 8);
        std::memcpy(&b, keystream + i, 8);
        a ^= b;
        std::memcpy(buffer + i, &a, 8);
    }
    for (; i < count; ++i) {
        buffer[i] ^= keystream[i];
    }
}

}  // namespace quenzel::encipher
