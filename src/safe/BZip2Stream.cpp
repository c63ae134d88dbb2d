/*
 * Wraps libbz2's streaming calls as byte streams. When compressing, Write feeds input with BZ_RUN
 * and HandOn passes the output piece on whenever it is full; Finish must follow the last Write,
 * since the library and the piece still hold the tail of the stream. When decompressing, Read
 * refills input_ once the library has used it up, and after the stream's end it returns 0.
 * Negative library results become errors with their code, other unexpected ones an Internal error.
 */
#include "safe/BZip2Stream.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/SecureZero.h"
#include "core/Translate.h"
#include "safe/BZip2Heap.h"

namespace quenzel::safe {

namespace {

// bzip2 counts in unsigned int.
constexpr std::size_t kMaxFeed = 1u << 30;

constexpr const char* kInvalidOperation = core::TrLater("Invalid stream operation");

}  // namespace

std::size_t TMemoryStream::Read(uint8_t* buffer, std::size_t count) {
    // position_ must not pass the size, so whoever changes Bytes() must not shrink it below what
    // has been read.
    const std::size_t n = std::min(count, bytes_.size() - position_);
    if (n > 0) {
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
    }
    return n;
}

void TMemoryStream::Write(const uint8_t* buffer, std::size_t count) {
    bytes_.insert(bytes_.end(), buffer, buffer + count);
}

TBZCompressionStream::TBZCompressionStream(int blockSize, TStream& destination)
    : destination_(destination) {
    UseZeroingHeap(stream_);
    // The zeros are verbosity and work factor; 0 picks the library's default factor.
    const int result = BZ2_bzCompressInit(&stream_, blockSize, 0, 0);
    if (result != BZ_OK) {
        if (result < 0) {
            throw EBZCompressionError(result);
        }
        throw EBZip2Error::Internal(result);
    }
}

TBZCompressionStream::~TBZCompressionStream() {
    BZ2_bzCompressEnd(&stream_);
    core::SecureZero(piece_, sizeof piece_);
}

std::size_t TBZCompressionStream::Read(uint8_t*, std::size_t) {
    throw EBZip2Error(core::Tr(kInvalidOperation));
}

void TBZCompressionStream::HandOn() {
    // avail_out counts down from 65,536: with 60,000 left, 5,536 bytes are handed on.
    const std::size_t filled = kPieceSize - stream_.avail_out;
    if (filled > 0) {
        destination_.Write(piece_, filled);
    }
    stream_.next_out = reinterpret_cast<char*>(piece_);
    stream_.avail_out = kPieceSize;
}

void TBZCompressionStream::Write(const uint8_t* buffer, std::size_t count) {
    if (finished_) {
        throw EBZip2Error(core::Tr(kInvalidOperation));
    }
    // next_out is null until the piece is first attached.
    if (stream_.next_out == nullptr) {
        stream_.next_out = reinterpret_cast<char*>(piece_);
        stream_.avail_out = kPieceSize;
    }
    while (count > 0) {
        // A write of 3 GiB goes in as three feeds of 1 GiB.
        const std::size_t feed = std::min(count, kMaxFeed);
        stream_.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(buffer));
        stream_.avail_in = static_cast<unsigned>(feed);
        while (stream_.avail_in > 0) {
            const int result = BZ2_bzCompress(&stream_, BZ_RUN);
            if (result < 0) {
                throw EBZCompressionError(result);
            }
            if (result != BZ_RUN_OK) {
                throw EBZip2Error::Internal(result);
            }
            // The piece is emptied at once, because a call that can neither take input nor give
            // output is answered with BZ_PARAM_ERROR.
            if (stream_.avail_out == 0) {
                HandOn();
            }
        }
        buffer += feed;
        count -= feed;
    }
}

void TBZCompressionStream::Finish() {
    if (finished_) {
        return;
    }
    // Reached when nothing was written. Without this, avail_out would be 0 and HandOn would take
    // the unfilled piece for a full one.
    if (stream_.next_out == nullptr) {
        stream_.next_out = reinterpret_cast<char*>(piece_);
        stream_.avail_out = kPieceSize;
    }
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    for (;;) {
        // BZ_FINISH_OK means that output is still pending, so the call is repeated until
        // BZ_STREAM_END.
        const int result = BZ2_bzCompress(&stream_, BZ_FINISH);
        if (result < 0) {
            throw EBZCompressionError(result);
        }
        if (result != BZ_FINISH_OK && result != BZ_STREAM_END) {
            throw EBZip2Error::Internal(result);
        }
        if (result == BZ_STREAM_END) {
            break;
        }
        if (stream_.avail_out == 0) {
            HandOn();
        }
    }
    // Hands on the last piece, which is usually not full.
    HandOn();
    finished_ = true;
}

TBZDecompressionStream::TBZDecompressionStream(TStream& source) : source_(source) {
    UseZeroingHeap(stream_);
    const int result = BZ2_bzDecompressInit(&stream_, 0, 0);
    if (result != BZ_OK) {
        if (result < 0) {
            throw EBZDecompressionError(result);
        }
        throw EBZip2Error::Internal(result);
    }
}

TBZDecompressionStream::~TBZDecompressionStream() {
    BZ2_bzDecompressEnd(&stream_);
    core::SecureZero(input_, sizeof input_);
}

void TBZDecompressionStream::Write(const uint8_t*, std::size_t) {
    throw EBZip2Error(core::Tr(kInvalidOperation));
}

std::size_t TBZDecompressionStream::Read(uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count && !ended_) {
        if (stream_.avail_in == 0) {
            // Output still pending in the library is not mistaken for a cut stream here: the end
            // magic and CRC follow the last block, so an intact stream has unread input until that
            // output is out.
            const std::size_t n = source_.Read(input_, kInputSize);
            if (n == 0) {
                throw EBZDecompressionError(BZ_UNEXPECTED_EOF);
            }
            stream_.next_in = reinterpret_cast<char*>(input_);
            stream_.avail_in = static_cast<unsigned>(n);
        }
        const std::size_t want = std::min(count - done, kMaxFeed);
        stream_.next_out = reinterpret_cast<char*>(buffer + done);
        stream_.avail_out = static_cast<unsigned>(want);
        const int result = BZ2_bzDecompress(&stream_);
        if (result < 0) {
            throw EBZDecompressionError(result);
        }
        if (result != BZ_OK && result != BZ_STREAM_END) {
            throw EBZip2Error::Internal(result);
        }
        // avail_out is what the library left unused: want = 1000 and 300 left add 700 bytes.
        done += want - stream_.avail_out;
        ended_ = result == BZ_STREAM_END;
    }
    return done;
}

// The probe takes a byte from the source, so the source cannot be read on from the same place
// afterwards.
bool TBZDecompressionStream::InputLeft() {
    uint8_t probe;
    return stream_.avail_in > 0 || source_.Read(&probe, 1) > 0;
}

}  // namespace quenzel::safe
