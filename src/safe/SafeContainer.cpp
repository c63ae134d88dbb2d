/*
 * Turns the records of an open safe into the bytes of a container file and back. Loading checks
 * the header's numbers against the file's size before it allocates the payload, then deciphers the
 * payload in place and decompresses it into the store one slot at a time. Saving goes the other
 * way, compressing before it enciphers, and hands header and payload together to the atomic
 * replacement. Both directions share the cipher routine and the integer helpers, so a change to
 * one of these changes the format on both sides. The password tag is written here on saving, but
 * loading does not look at it.
 */
#include "safe/SafeContainer.h"

#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

#include "core/EscapeControls.h"
#include "core/Translate.h"
#include "platform/File.h"
#include "platform/ReplaceFile.h"
#include "safe/BZip2BlockwiseCompression.h"
#include "safe/BZip2BlockwiseDecompression.h"
#include "safe/BZip2Stream.h"
#include "safe/BZip2Threads.h"
#include "safe/SlotBuffer.h"
#include "safe/SlotSource.h"
#include "settings/Settings.h"

namespace quenzel::safe {

namespace {

// Goes into the generator's setup for loading and saving alike; both have to use the same value.
constexpr int kSafeWarmUp = 4096;

// Lowest byte first whatever the machine's own order: 300 becomes 2C 01 00 00. The unsigned copy
// keeps the shifts well defined for a negative value.
void PutInt32(uint8_t* out, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

// Starts at the highest byte, so that each shift makes room for the next lower one. FF FF FF FF
// comes back as -1, which is why the loader tests both of its numbers for being negative.
int32_t GetInt32(const uint8_t* in) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) {
        bits = (bits << 8) | in[i];
    }
    return static_cast<int32_t>(bits);
}

ESafeFormatError Refuse(const std::string& path, const std::string& reason) {
    return ESafeFormatError(path, core::Fill(core::Tr("Cannot load \"%1\": %2"), {path, reason}));
}

// The records of stream, slot by slot: only one slot is ever in the stored
// layout. A stream that ends early leaves the slots after it zero, as a short
// read into a zeroed area did.
void FillSlots(const std::string& path, TStream& stream, std::size_t slots, RecordStore& records) {
    // One buffer serves each slot in turn, so whatever a read does not overwrite is still the
    // previous record's.
    SlotBuffer slot;
    records.Reserve(slots);
    bool ended = false;
    while (records.size() < slots) {
        if (ended) {
            records.AppendFree();
            continue;
        }
        // A read may give fewer bytes than asked for, so the slot is filled piece by piece; only 0
        // means the end.
        std::size_t got = 0;
        while (got < kSafeRecordSize) {
            const std::size_t n = stream.Read(slot.Bytes() + got, kSafeRecordSize - got);
            if (n == 0) {
                ended = true;
                break;
            }
            got += n;
        }
        // The stream ended exactly between two slots: this slot is free, and the ended flag makes
        // the remaining ones free without reading again.
        if (got == 0) {
            records.AppendFree();
            continue;
        }
        // Without this the tail of a record cut short would show the bytes of the record before
        // it.
        if (got < kSafeRecordSize) {
            std::memset(slot.Bytes() + got, 0, kSafeRecordSize - got);
        }
        records.Append(*slot);
    }
    // With all slots filled, one more byte shows that the stream holds more than the header's
    // count. A stream that has already ended needs no such test.
    if (!ended) {
        uint8_t probe;
        if (stream.Read(&probe, 1) != 0) {
            throw Refuse(path, core::Fill(core::TrN("its records are longer than its %1 slots",
                                                    "its records are longer than its %1 slots",
                                                    static_cast<unsigned long>(slots)),
                                          {std::to_string(slots)}));
        }
    }
}

// The payload's records. Its blocks are decoded side by side where they can be;
// whatever goes wrong there is read again by libbz2's stream alone, which tells
// what is wrong.
void DecompressInto(const std::string& path, SecureBytes payload, std::size_t slots,
                    RecordStore& records) {
    try {
        // The payload is only lent here, since the fallback below needs it whole. When Open gives
        // nothing, control also drops to that fallback.
        if (auto blockwise = TBZBlockwiseDecompression::Open(payload, BZip2Threads())) {
            FillSlots(path, *blockwise, slots, records);
            return;
        }
    } catch (const ESafeFormatError&) {
        // A refusal made by FillSlots is final and is not tried a second time.
        throw;
    } catch (const std::exception&) {
        // FillSlots counts by the store's size, so records left from the broken attempt would be
        // taken for the first slots of the second one. Running out of memory also comes through
        // here and gets its second try.
        records.Clear();
    }
    TMemoryStream source(std::move(payload));
    TBZDecompressionStream stream(source);
    FillSlots(path, stream, slots, records);
    if (stream.InputLeft()) {
        throw Refuse(path,
                     core::Tr("its payload holds bytes after the end of its compressed records"));
    }
}

// The block size of options.ini ("compressor", "blocksize", 1 to 9). Nothing is
// written back: a save changes no setting, and an app folder that cannot be
// written must not stop a safe elsewhere from being saved. A value out of range
// is refused with a line naming it, and the default is used.
int BlockSize(core::Feedback& feedback) {
    const auto settings = settings::Settings::InAppFolder();
    const auto text = settings.ReadString("compressor", "blocksize");
    if (!text) {
        return kDefaultBlockSize;
    }
    // Text that is no integer gives no value and ends at the same log line as a number out of
    // range.
    const auto value = settings::ParseSettingsInteger(*text);
    if (value && *value >= 1 && *value <= 9) {
        return *value;
    }
    // Translators: blocksize is a setting's name in options.ini; keep it.
    feedback.LogLine(core::Fill(
        core::Tr("%1: blocksize=%2 is not a block size from 1 to 9; %3 is used"),
        {settings.Path(), core::EscapeControls(*text), std::to_string(kDefaultBlockSize)}));
    return kDefaultBlockSize;
}

// One bzip2 stream of the records in the stored layout, fed slot by slot.
SecureBytes CompressRecords(const RecordStore& records, int blockSize) {
    const int threads = BZip2Threads();
    if (threads > 1) {
        return CompressBlockwise(SlotSource(records), blockSize, threads);
    }
    TMemoryStream compressed;
    {
        TBZCompressionStream stream(blockSize, compressed);
        SlotBuffer slot;
        for (const HeldRecord record : records) {
            RestoreRecord(record, *slot);
            stream.Write(slot.Bytes(), kSafeRecordSize);
        }
        // Writes out what the compressor still holds; the bytes may be taken only after this.
        stream.Finish();
    }
    return std::move(compressed.Bytes());
}

}  // namespace

ContainerSnapshot ReadContainer(const key::Key& key, const std::string& path, RecordStore& records,
                                core::Feedback& feedback) {
    feedback.SetStatusText(core::Tr("Loading container..."));
    feedback.Pump();
    auto file = platform::File::OpenExclusive(path, platform::Access::Read);
    const int64_t size = file.Size();
    uint8_t header[kHeaderSize] = {};
    const std::size_t got = file.ReadAt(header, kHeaderSize, 0);
    // 12 bytes are enough for an empty safe, tag and count; the payload length's 4 bytes are
    // demanded only once the count is known to be above 0.
    if (got < kEmptyContainerSize) {
        throw Refuse(path, core::Tr("it is shorter than a container's header"));
    }
    const int32_t slots = GetInt32(header + kTagSize);
    if (slots < 0) {
        throw Refuse(path, core::Fill(core::Tr("it claims a negative number of records (%1)"),
                                      {std::to_string(slots)}));
    }
    // 25,340 slots of 84,745 bytes make 2,147,438,300, just under the signed 32-bit limit of
    // 2,147,483,647; one slot more would pass it.
    if (slots > kMaxSlots) {
        throw Refuse(path, core::Fill(core::Tr("it claims %1 records, more than %2"),
                                      {std::to_string(slots), std::to_string(kMaxSlots)}));
    }
    // An empty safe ends right after its count, so even a 13-byte file is refused. The store is
    // left untouched.
    if (slots == 0) {
        if (size != static_cast<int64_t>(kEmptyContainerSize)) {
            throw Refuse(path, core::Tr("it holds bytes after the end of an empty safe"));
        }
        feedback.SetStatusText(core::Tr("Safe was loaded"));
        return SnapshotOf(file, std::span(header, got), {});
    }
    if (got < kHeaderSize) {
        throw Refuse(path, core::Tr("it is shorter than its header"));
    }
    const int32_t length = GetInt32(header + kEmptyContainerSize);
    if (length < 0) {
        throw Refuse(path, core::Fill(core::Tr("it claims a payload of negative length (%1)"),
                                      {std::to_string(length)}));
    }
    // Must match the claimed length exactly. A file of 1,016 bytes has 1,000 present: a claim of
    // 1,200 is refused as too short, a claim of 900 for the 100 bytes left over.
    const int64_t present = size - static_cast<int64_t>(kHeaderSize);
    if (present < length) {
        throw Refuse(path, core::Fill(core::Tr("it is shorter than its payload length (%1 bytes "
                                               "claimed, %2 present)"),
                                      {std::to_string(length), std::to_string(present)}));
    }
    if (present > length) {
        throw Refuse(path, core::Fill(core::Tr("it holds %1 bytes after its payload"),
                                      {std::to_string(present - length)}));
    }
    SecureBytes payload;
    try {
        payload.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        throw Refuse(path, core::Fill(core::TrN("its payload of %1 bytes does not fit in memory",
                                                "its payload of %1 bytes does not fit in memory",
                                                static_cast<unsigned long>(length)),
                                      {std::to_string(length)}));
    }
    // The earlier test used the size the file reported; this one covers a read that still comes up
    // short.
    if (file.ReadAt(payload.data(), payload.size(), kHeaderSize) != payload.size()) {
        throw Refuse(path, core::Tr("it is shorter than its payload length"));
    }
    // Has to come before the deciphering, which overwrites the payload in place: the snapshot
    // describes the bytes as they are in the file.
    const ContainerSnapshot snapshot = SnapshotOf(file, header, payload);
    file.Close();

    CipherSafePayload(key, payload);
    try {
        // The payload is given away here and must not be used afterwards. When this throws, the
        // store may already hold some of the records, so the caller has to discard it.
        DecompressInto(path, std::move(payload), static_cast<std::size_t>(slots), records);
    } catch (const std::bad_alloc&) {
        throw Refuse(path, core::Fill(core::Tr("its %1 records do not fit in memory"),
                                      {std::to_string(slots)}));
    }
    feedback.SetStatusText(core::Tr("Safe was loaded"));
    return snapshot;
}

void WriteContainer(const key::Key& key, const std::string& path, const RecordStore& records,
                    core::Feedback& feedback) {
    feedback.SetStatusText(core::Tr("Saving container..."));
    feedback.Pump();
    // Tested before the count is narrowed to 32 bits below, and the same limit the loader
    // enforces, so that a saved safe can be loaded again.
    if (records.size() > static_cast<std::size_t>(kMaxSlots)) {
        throw ESafeFormatError(
            path, core::Fill(core::Tr("Cannot save \"%1\": the safe holds more than %2 records"),
                             {path, std::to_string(kMaxSlots)}));
    }
    const auto& tag = key.PasswordTag();
    uint8_t header[kHeaderSize];
    std::copy(tag.begin(), tag.end(), header);
    PutInt32(header + kTagSize, static_cast<int32_t>(records.size()));
    // Stays at 12 for an empty safe: the last 4 header bytes are then neither set nor written, and
    // the second piece is empty.
    std::size_t headerSize = kEmptyContainerSize;
    SecureBytes payload;
    if (!records.empty()) {
        payload = CompressRecords(records, BlockSize(feedback));
        if (payload.size() > static_cast<std::size_t>(INT32_MAX)) {
            throw ESafeFormatError(
                path,
                core::Fill(core::Tr("Cannot save \"%1\": the compressed records exceed 2 GiB"),
                           {path}));
        }
        // XOR keeps the length, so the size checked above is still the one stored.
        CipherSafePayload(key, payload);
        PutInt32(header + kEmptyContainerSize, static_cast<int32_t>(payload.size()));
        headerSize = kHeaderSize;
    }
    // Views into the header and the payload, which both have to outlive the replacement call; the
    // pieces are not joined in memory first.
    const std::array<std::string_view, 2> pieces = {
        std::string_view(reinterpret_cast<const char*>(header), headerSize),
        std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size())};
    platform::ReplaceFileAtomically(path, pieces, 0600);
    feedback.SetStatusText(core::Tr("Safe was saved"));
}

bool SafeTagMatches(const key::Key& key, const std::string& path) {
    auto file = platform::File::OpenExclusive(path, platform::Access::Read);
    // Starts as zeros, so a short read needs no handling: a 5-byte file is compared as its 5 bytes
    // and three zeros.
    std::array<uint8_t, kTagSize> block{};
    file.ReadAt(block.data(), block.size(), 0);
    return block == key.PasswordTag();
}

// Each call builds its generator anew, so the same key gives the same stream and a second call
// undoes the first. Creation, re-keying and XOR must keep this order, or existing containers no
// longer decipher.
void CipherSafePayload(const key::Key& key, std::span<uint8_t> payload) {
    auto generator = crypto::TZORVEK::CreateFromKey(key.KeyBlock().data(), 64, true, kSafeWarmUp);
    generator.Rekey(key.IvMask().data(), 64);
    generator.XorBytes(payload.data(), static_cast<int64_t>(payload.size()));
}

}  // namespace quenzel::safe
