/*
 * Records what identifies a container file's state, so that two records can be compared for a
 * change. The overload by path opens the file, splits its bytes into header and payload and passes
 * them to the overload for an open file.
 */
#include "safe/ContainerSnapshot.h"

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "crypto/HashMordax.h"
#include "safe/SecureBytes.h"

namespace quenzel::safe {

ContainerSnapshot SnapshotOf(const platform::File& file, std::span<const uint8_t> header,
                             std::span<const uint8_t> payload) {
    ContainerSnapshot snapshot;
    std::tie(snapshot.device, snapshot.inode) = file.Identity();
    snapshot.size = file.Size();
    snapshot.modifiedNs = file.ModifiedNs();
    // A longer header is cut at 16 bytes, a shorter one leaves zeros.
    std::copy_n(header.begin(), std::min(header.size(), snapshot.header.size()),
                snapshot.header.begin());
    crypto::THashMordax::HashOnce(payload.data(), static_cast<int64_t>(payload.size()), 5,
                                  snapshot.digest.data());
    return snapshot;
}

std::optional<ContainerSnapshot> SnapshotOf(const std::string& path) {
    std::error_code error;
    // The link itself is looked at, so a dangling link goes on to the open. A status that cannot
    // be read counts as no file.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        return std::nullopt;
    }
    // Unlocked: a look must not turn away a program that opens the safe meanwhile.
    auto file = platform::File::OpenUnlocked(path);
    const int64_t size = file.Size();
    std::array<uint8_t, 16> header{};
    const std::size_t got = file.ReadAt(header.data(), header.size(), 0);
    SecureBytes payload;
    if (size > static_cast<int64_t>(got)) {
        payload.resize(static_cast<std::size_t>(size) - got);
        // Cut to what was read, as the file may have shrunk since Size().
        payload.resize(file.ReadAt(payload.data(), payload.size(), static_cast<int64_t>(got)));
    }
    return SnapshotOf(file, std::span(header.data(), got), payload);
}

}  // namespace quenzel::safe
