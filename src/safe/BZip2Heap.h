#pragma once

#include <bzlib.h>

#include <cstddef>
#include <vector>

namespace quenzel::safe {

// bzip2 keeps a whole block of plaintext records in its own buffers; these hooks
// give it secret pages, zeroed before they are returned.
void UseZeroingHeap(bz_stream& stream);

// Secret pages for one bzip2 state after another on one thread: a block the
// library frees is kept for the next state that asks for the same size, which
// spares locking and zeroing megabytes for every block. All are zeroed when the
// heap goes; it must outlive the states that use it.
class ReusingBZip2Heap {
  public:
    ReusingBZip2Heap() = default;
    ReusingBZip2Heap(const ReusingBZip2Heap&) = delete;
    ReusingBZip2Heap& operator=(const ReusingBZip2Heap&) = delete;
    ~ReusingBZip2Heap();

    void Use(bz_stream& stream);

  private:
    struct Block {
        void* pages;
        std::size_t bytes;
        bool taken;
    };
    static void* Allocate(void* heap, int items, int size);
    static void Release(void* heap, void* pointer);

    std::vector<Block> blocks_;
};

}  // namespace quenzel::safe
