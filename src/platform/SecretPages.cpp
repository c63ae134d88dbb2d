/*
 * Hands out whole anonymous pages for secrets and applies the same dump and swap protection to
 * existing memory. Lengths are rounded up to pages, so FreeSecretPages needs the byte count given
 * to AllocateSecretPages to reach the same length.
 */
#include "platform/SecretPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

#include "core/SecureZero.h"

namespace quenzel::platform {

namespace {

std::size_t PageSize() {
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// With 4096-byte pages, 1 gives 4096 and 4097 gives 8192. A count close to the maximum wraps round
// to a small result.
std::size_t RoundUp(std::size_t bytes) {
    const std::size_t page = PageSize();
    return (bytes + page - 1) / page * page;
}

void Protect(void* pages, std::size_t length) noexcept {
    madvise(pages, length, MADV_DONTDUMP);
    mlock(pages, length);  // over RLIMIT_MEMLOCK: unlocked, but still out of dumps
}

}  // namespace

void* AllocateSecretPages(std::size_t bytes) {
    const std::size_t length = RoundUp(bytes == 0 ? 1 : bytes);
    // Catches the wrap in RoundUp, which would otherwise map far less than was asked for.
    if (length < bytes) {
        throw std::bad_alloc();
    }
    void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        throw std::bad_alloc();
    }
    Protect(pages, length);
    return pages;
}

void FreeSecretPages(void* block, std::size_t bytes) noexcept {
    if (!block) {
        return;
    }
    const std::size_t length = RoundUp(bytes == 0 ? 1 : bytes);
    // Zeroing comes before munlock, while the pages still cannot be swapped out.
    core::SecureZero(block, length);
    munlock(block, length);
    munmap(block, length);
}

void KeepSecret(const void* data, std::size_t bytes) noexcept {
    const std::size_t page = PageSize();
    // Rounds down to the page start: with 4096-byte pages, 4000 bytes at address 5000 cover 4096
    // up to 12288.
    const auto first = reinterpret_cast<std::uintptr_t>(data) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    Protect(reinterpret_cast<void*>(first), RoundUp(end - first));
}

}  // namespace quenzel::platform
