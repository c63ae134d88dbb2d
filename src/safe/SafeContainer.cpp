#include "safe/SafeContainer.h"

#include <array>
#include <climits>
#include <new>
#include <string_view>

#include "settings/Settings.h"
#include "platform/File.h"
#include "platform/ReplaceFile.h"
#include "safe/BZip2Stream.h"
#include "safe/SafeRecords.h"

namespace quenzel::safe {

namespace {

constexpr int kSafeWarmUp = 4096;
constexpr std::size_t kPieceSize = 65536;

void PutInt32(uint8_t* out, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

int32_t GetInt32(const uint8_t* in) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) {
        bits = (bits << 8) | in[i];
    }
    return static_cast<int32_t>(bits);
}

ESafeFormatError Refuse(const std::string& path, const std::string& reason) {
    return ESafeFormatError(path, "Cannot load \"" + path + "\": " + reason);
}

// Fills records, a new array, from the container at path.
ContainerSnapshot ReadContainer(const key::Key& key, const std::string& path,
                                SafeRecordArray& records) {
    auto file = platform::File::OpenExclusive(path, platform::Access::Read);
    const int64_t size = file.Size();
    uint8_t header[kHeaderSize] = {};
    const std::size_t got = file.ReadAt(header, kHeaderSize, 0);
    if (got < kEmptyContainerSize) {
        throw Refuse(path, "it is shorter than a container's header");
    }
    const int32_t slots = GetInt32(header + kTagSize);
    if (slots < 0) {
        throw Refuse(path,
                     "it claims a negative number of records (" + std::to_string(slots) + ")");
    }
    if (slots > kMaxSlots) {
        throw Refuse(path, "it claims " + std::to_string(slots) + " records, more than " +
                               std::to_string(kMaxSlots));
    }
    if (slots == 0) {
        if (size != static_cast<int64_t>(kEmptyContainerSize)) {
            throw Refuse(path, "it holds bytes after the end of an empty safe");
        }
        return SnapshotOf(file, std::span(header, got), {});
    }
    if (got < kHeaderSize) {
        throw Refuse(path, "it is shorter than its header");
    }
    const int32_t length = GetInt32(header + kEmptyContainerSize);
    if (length < 0) {
        throw Refuse(path,
                     "it claims a payload of negative length (" + std::to_string(length) + ")");
    }
    const int64_t present = size - static_cast<int64_t>(kHeaderSize);
    if (present < length) {
        throw Refuse(path, "it is shorter than its payload length (" + std::to_string(length) +
                               " bytes claimed, " + std::to_string(present) + " present)");
    }
    if (present > length) {
        throw Refuse(path,
                     "it holds " + std::to_string(present - length) + " bytes after its payload");
    }
    SecureBytes payload;
    try {
        payload.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        throw Refuse(path,
                     "its payload of " + std::to_string(length) + " bytes does not fit in memory");
    }
    if (file.ReadAt(payload.data(), payload.size(), kHeaderSize) != payload.size()) {
        throw Refuse(path, "it is shorter than its payload length");
    }
    const ContainerSnapshot snapshot = SnapshotOf(file, header, payload);
    file.Close();

    CipherSafePayload(key, payload);
    try {
        records.Reset(static_cast<std::size_t>(slots));
    } catch (const std::bad_alloc&) {
        throw Refuse(path, "its " + std::to_string(slots) + " records do not fit in memory");
    }
    const auto result = DecompressRecords(std::move(payload), records.Bytes());
    if (result.excess) {
        throw Refuse(path, "its records are longer than its " + std::to_string(slots) + " slots");
    }
    if (result.trailing) {
        throw Refuse(path, "its payload holds bytes after the end of its compressed records");
    }
    return snapshot;
}

}  // namespace

void SaveSafe(const key::Key& key, const std::string& path, core::Feedback& feedback) {
    feedback.SetStatusText("Saving container...");
    feedback.Pump();
    const auto& records = SafeRecords();
    if (records.size() > static_cast<std::size_t>(kMaxSlots)) {
        throw ESafeFormatError(path, "Cannot save \"" + path + "\": the safe holds more than " +
                                         std::to_string(kMaxSlots) + " records");
    }
    const auto& tag = key.PasswordTag();
    uint8_t header[kHeaderSize];
    std::copy(tag.begin(), tag.end(), header);
    PutInt32(header + kTagSize, static_cast<int32_t>(records.size()));
    std::size_t headerSize = kEmptyContainerSize;
    SecureBytes payload;
    if (!records.empty()) {
        payload = CompressRecords(records.Bytes());
        if (payload.size() > static_cast<std::size_t>(INT32_MAX)) {
            throw ESafeFormatError(
                path, "Cannot save \"" + path + "\": the compressed records exceed 2 GiB");
        }
        CipherSafePayload(key, payload);
        PutInt32(header + kEmptyContainerSize, static_cast<int32_t>(payload.size()));
        headerSize = kHeaderSize;
    }
    const std::array<std::string_view, 2> pieces = {
        std::string_view(reinterpret_cast<const char*>(header), headerSize),
        std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size())};
    platform::ReplaceFileAtomically(path, pieces, 0600);
    feedback.SetStatusText("Safe was saved");
}

ContainerSnapshot LoadSafe(const key::Key& key, const std::string& path, core::Feedback& feedback) {
    feedback.SetStatusText("Loading container...");
    feedback.Pump();
    // Read beside SafeRecords, which a failure leaves as it was; whatever ends the
    // load early zeroes and frees what was read.
    SafeRecordArray records;
    const ContainerSnapshot snapshot = ReadContainer(key, path, records);
    SafeRecords() = std::move(records);
    feedback.SetStatusText("Safe was loaded");
    return snapshot;
}

bool SafeTagMatches(const key::Key& key, const std::string& path) {
    auto file = platform::File::OpenExclusive(path, platform::Access::Read);
    std::array<uint8_t, kTagSize> block{};
    file.ReadAt(block.data(), block.size(), 0);
    return block == key.PasswordTag();
}

void CipherSafePayload(const key::Key& key, std::span<uint8_t> payload) {
    auto generator = crypto::TZORVEK::CreateFromKey(key.KeyBlock().data(), 64, true, kSafeWarmUp);
    generator.Rekey(key.IvMask().data(), 64);
    generator.XorBytes(payload.data(), static_cast<int64_t>(payload.size()));
}

SecureBytes CompressRecords(std::span<const uint8_t> bytes) {
    auto settings = settings::Settings::InAppFolder();
    const int blockSize = settings.ReadInteger("compressor", "blocksize", kDefaultBlockSize);
    TMemoryStream compressed;
    {
        TBZCompressionStream stream(blockSize, compressed);
        stream.Write(bytes.data(), bytes.size());
        stream.Finish();
    }
    settings.WriteInteger("compressor", "blocksize", blockSize);
    return std::move(compressed.Bytes());
}

DecompressedRecords DecompressRecords(SecureBytes payload, std::span<uint8_t> slotArea) {
    TMemoryStream source(std::move(payload));
    TBZDecompressionStream stream(source);
    DecompressedRecords result;
    while (result.size < slotArea.size()) {
        const std::size_t want = std::min(kPieceSize, slotArea.size() - result.size);
        const std::size_t n = stream.Read(slotArea.data() + result.size, want);
        if (n == 0) {
            result.trailing = stream.InputLeft();
            return result;
        }
        result.size += n;
    }
    uint8_t probe;
    result.excess = stream.Read(&probe, 1) != 0;
    result.trailing = !result.excess && stream.InputLeft();
    return result;
}

}  // namespace quenzel::safe
