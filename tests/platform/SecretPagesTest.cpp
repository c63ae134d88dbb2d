/*
 * Checks that memory meant for secrets is kept out of core dumps, both when it comes from the
 * allocator and when it is a static array marked afterwards. Both tests look for the dd flag,
 * which Linux lists in /proc/self/smaps for a mapping excluded from dumps.
 */
#include "platform/SecretPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace quenzel::platform {
namespace {

// The VmFlags of the mapping that holds address, from /proc/self/smaps.
std::string FlagsOf(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long start = 0, end = 0;
        // A mapping's header has its first space before its first colon. Detail lines such as
        // "Rss: 4 kB" have the colon first, so they never change the range being tracked.
        if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 &&
            line.find(':') > line.find(' ')) {
            inside = at >= start && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return {};
}

TEST(SecretPagesTest, ZeroedPagesLeftOutOfDumps) {
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{5000}, std::size_t{3} << 20}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<uint8_t*>(AllocateSecretPages(bytes));
        ASSERT_NE(block, nullptr);
        for (std::size_t i = 0; i < bytes; i += 997) {
            EXPECT_EQ(block[i], 0);
        }
        // The last byte must be writable too, not only the first page.
        block[bytes - 1] = 0x5A;
        EXPECT_NE(FlagsOf(block).find(" dd"), std::string::npos) << FlagsOf(block);
        FreeSecretPages(block, bytes);
    }
    FreeSecretPages(nullptr, 10);
}

TEST(SecretPagesTest, StaticSecretsLeftOutOfDumps) {
    static uint8_t secret[100];
    KeepSecret(secret, sizeof secret);
    EXPECT_NE(FlagsOf(secret).find(" dd"), std::string::npos) << FlagsOf(secret);
}

}  // namespace
}  // namespace quenzel::platform
