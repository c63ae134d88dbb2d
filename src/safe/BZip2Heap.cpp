/*
 * Gives libbz2 its memory from secret pages through the hooks in bz_stream. UseZeroingHeap sets
 * hooks that take and return pages call by call, while ReusingBZip2Heap keeps a list of blocks and
 * only marks them taken or free until its destructor. Either must be set before the library's init
 * call, which already allocates through the hooks.
 */
#include "safe/BZip2Heap.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/SecretPages.h"

namespace quenzel::safe {

namespace {

// The block's size sits in front of it because bzfree is not told.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* ZeroingAlloc(void*, int items, int size) {
    const std::size_t bytes = static_cast<std::size_t>(items) * static_cast<std::size_t>(size);
    uint8_t* block;
    try {
        block = static_cast<uint8_t*>(platform::AllocateSecretPages(kHeader + bytes));
    } catch (const std::bad_alloc&) {
        // An exception must not pass through the C library; it reports null as BZ_MEM_ERROR.
        return nullptr;
    }
    std::memcpy(block, &bytes, sizeof bytes);
    return block + kHeader;
}

void ZeroingFree(void*, void* pointer) {
    if (!pointer) {
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(pointer) - kHeader;
    std::size_t bytes;
    std::memcpy(&bytes, block, sizeof bytes);
    platform::FreeSecretPages(block, kHeader + bytes);
}

}  // namespace

void UseZeroingHeap(bz_stream& stream) {
    stream.bzalloc = ZeroingAlloc;
    stream.bzfree = ZeroingFree;
    stream.opaque = nullptr;
}

ReusingBZip2Heap::~ReusingBZip2Heap() {
    for (const Block& block : blocks_) {
        platform::FreeSecretPages(block.pages, block.bytes);
    }
}

void ReusingBZip2Heap::Use(bz_stream& stream) {
    stream.bzalloc = Allocate;
    stream.bzfree = Release;
    stream.opaque = this;
}

void* ReusingBZip2Heap::Allocate(void* heap, int items, int size) {
    auto& blocks = static_cast<ReusingBZip2Heap*>(heap)->blocks_;
    const std::size_t bytes = static_cast<std::size_t>(items) * static_cast<std::size_t>(size);
    for (Block& block : blocks) {
        // Sizes must match exactly, so states of one block size find all their blocks again.
        if (!block.taken && block.bytes == bytes) {
            block.taken = true;
            return block.pages;
        }
    }
    try {
        // Room in the list comes first: if growing it failed after the allocation, the pages would
        // have no owner.
        blocks.reserve(blocks.size() + 1);
        blocks.push_back({platform::AllocateSecretPages(bytes), bytes, true});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return blocks.back().pages;
}

void ReusingBZip2Heap::Release(void* heap, void* pointer) {
    for (Block& block : static_cast<ReusingBZip2Heap*>(heap)->blocks_) {
        if (block.pages == pointer) {
            block.taken = false;
        }
    }
}

}  // namespace quenzel::safe
