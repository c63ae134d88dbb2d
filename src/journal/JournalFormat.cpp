/*
 * Encodes journal entries and parses them back. Each Append function builds a body that starts
 * with its type byte, and Seal frames it with a length and a checksum seeded by the header's
 * nonce. ParseJournal checks the header, then walks the entries in order: a begun entry opens a
 * record, and window and retired entries find that record by id, so they must follow it. Writer
 * and parser have to agree on field order, widths and version, because nothing in an entry names
 * its fields.
 */
#include "journal/JournalFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace quenzel::journal {

namespace {

constexpr char kMagic[8] = {'Q', 'Z', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr uint8_t kBegun = 1;
constexpr uint8_t kWindow = 2;
constexpr uint8_t kRetired = 3;
// A full window's entry is the largest: type, id, offset, length, its checksums.
constexpr size_t kMaxBody = 1 + 4 + 8 + 4 + kWindowSize / kSectorSize * 4;
// A begun entry with both paths at full length takes 8254 bytes and must also fit, since
// ParseJournal stops at any body longer than kMaxBody (65553).
static_assert(kMaxBody > 1 + 4 + 1 + 8 + 8 + 8 + 8 + 8 + kTrailerBytes + 2 + kMaxPathLength + 2 +
                             kMaxPathLength);

// Stored paths carry a length, so they could contain a zero byte; such a path is refused because a
// system call would see it end there.
bool IsAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
}

// Whether top is a folder that holds path: "/", or path's start followed by "/".
bool Holds(const std::string& top, const std::string& path) {
    // A trailing slash is refused because the test below expects the separator directly after top;
    // "/" itself is the exception.
    if (!IsAbsolutePath(top) || (top.size() > 1 && top.back() == '/')) {
        return false;
    }
    // "/a/b" holds "/a/b/c", but neither "/a/bc" nor itself. The size test comes first and keeps
    // path[top.size()] in range.
    return top == "/" || (path.size() > top.size() + 1 && path.compare(0, top.size(), top) == 0 &&
                          path[top.size()] == '/');
}

std::string FolderOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Writes the low bytes of value, least significant first, whatever the host's byte order: 0x0102
// in 2 bytes becomes 02 01. Higher bits are dropped, so the caller picks a width that fits.
void Put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

// Runs zlib's CRC-32 over the nonce and then the body, so the same body sealed under another nonce
// fails the check. This is not the CRC-32C used for sectors.
uint32_t EntryCrc(uint64_t nonce, std::string_view body) {
    uint8_t seed[8];
    for (int i = 0; i < 8; ++i) {
        seed[i] = static_cast<uint8_t>(nonce >> (8 * i));
    }
    uLong crc = crc32(0L, seed, 8);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return static_cast<uint32_t>(crc);
}

// Wraps body (type first) as an entry: its length, the body, the checksum.
void Seal(std::string& out, uint64_t nonce, const std::string& body) {
    Put(out, body.size(), 4);
    out += body;
    Put(out, EntryCrc(nonce, body), 4);
}

// A bounds-checked cursor over little-endian fields. A take that fails leaves both the position
// and the output untouched, and pos_ never passes the end, so the subtractions cannot wrap.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool Take(uint64_t& value, int n) {
        if (bytes_.size() - pos_ < static_cast<size_t>(n)) {
            return false;
        }
        value = 0;
        for (int i = 0; i < n; ++i) {
            value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[pos_ + i])) << (8 * i);
        }
        pos_ += static_cast<size_t>(n);
        return true;
    }
    bool TakeBytes(void* out, size_t n) {
        if (bytes_.size() - pos_ < n) {
            return false;
        }
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }
    size_t Left() const { return bytes_.size() - pos_; }

  private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// A length-prefixed path of 1 to kMaxPathLength bytes.
bool TakePath(Reader& in, std::string& path) {
    uint64_t length = 0;
    if (!in.Take(length, 2) || length == 0 || length > kMaxPathLength || in.Left() < length) {
        return false;
    }
    path.resize(length);
    return in.TakeBytes(path.data(), length);
}

// On failure file may be partly filled, so the caller must discard it. The order of the reads
// mirrors AppendBegun.
bool ParseBegun(Reader& in, uint32_t version, BegunFile& file) {
    uint64_t id, direction, device, inode, fsid = 0, size;
    if (!in.Take(id, 4) || !in.Take(direction, 1) || !in.Take(device, 8) || !in.Take(inode, 8) ||
        (version >= 2 && !in.Take(fsid, 8)) || !in.Take(size, 8) ||
        !in.TakeBytes(file.passwordTag.data(), 8) ||
        !in.TakeBytes(file.trailer.data(), kTrailerBytes) || !TakePath(in, file.path)) {
        return false;
    }
    if (version >= 2) {
        if (!TakePath(in, file.topFolder) || !Holds(file.topFolder, file.path)) {
            return false;
        }
    } else {
        // Version 1 stored no top folder, so the path's own folder stands in.
        file.topFolder = FolderOfPath(file.path);
    }
    // Bytes left over mean the entry does not have the layout its version promises. The direction
    // is checked before it is cast to the enum.
    if (direction > 1 || !in.AtEnd()) {
        return false;
    }
    file.id = static_cast<uint32_t>(id);
    file.direction = static_cast<JournalDirection>(direction);
    file.device = device;
    file.inode = inode;
    file.fsid = fsid;
    file.size = static_cast<int64_t>(size);
    // A stored size above the signed range turns negative in the cast, and a deciphered file of 10
    // bytes cannot hold its 12-byte trailer (DataLength gives -2); both are refused.
    return file.size >= 0 && DataLength(file) >= 0 && IsAbsolutePath(file.path);
}

bool ParseWindow(Reader& in, const BegunFile& file, SectorWindow& window) {
    uint64_t offset, length;
    if (!in.Take(offset, 8) || !in.Take(length, 4)) {
        return false;
    }
    window.offset = static_cast<int64_t>(offset);
    window.length = static_cast<uint32_t>(length);
    // The length is compared with what remains after offset instead of adding the two, which could
    // overflow. With 1000 data bytes and offset 512, at most 488 are accepted.
    if (window.offset < 0 || window.offset % kSectorSize != 0 || length == 0 ||
        length > kWindowSize || static_cast<int64_t>(length) > DataLength(file) - window.offset) {
        return false;
    }
    // Rounds up: 1000 bytes make 2 sectors, so exactly 8 bytes of checksums must be left. Checking
    // this before the resize also means the takes in the loop cannot fail.
    const size_t sectors = (length + kSectorSize - 1) / kSectorSize;
    if (in.Left() != sectors * 4) {
        return false;
    }
    window.sectorCrcs.resize(sectors);
    for (auto& crc : window.sectorCrcs) {
        uint64_t value = 0;
        in.Take(value, 4);
        crc = static_cast<uint32_t>(value);
    }
    return true;
}

}  // namespace

// An empty topFolder is not absolute, so Holds turns it down and the path's folder is used.
std::string TopFolderOf(const BegunFile& file) {
    return Holds(file.topFolder, file.path) ? file.topFolder : FolderOfPath(file.path);
}

int64_t DataLength(const BegunFile& file) {
    return file.direction == JournalDirection::Decipher
               ? file.size - static_cast<int64_t>(kTrailerBytes)
               : file.size;
}

std::string EncodeHeader(uint64_t nonce, uint32_t version) {
    // Magic 8, version 4, reserved 4 and nonce 8 bytes add up to kHeaderSize. The reserved field
    // must stay zero, or ParseJournal reports the journal as foreign.
    std::string out(kMagic, sizeof kMagic);
    Put(out, version, 4);
    Put(out, 0, 4);
    Put(out, nonce, 8);
    return out;
}

void AppendBegun(std::string& out, uint64_t nonce, const BegunFile& file, uint32_t version) {
    // A reader would stop at such an entry and miss every one after it.
    if (file.path.empty() || file.path.size() > kMaxPathLength) {
        throw std::length_error("a journal entry's path must be 1 to 4096 bytes long");
    }
    std::string body(1, static_cast<char>(kBegun));
    Put(body, file.id, 4);
    Put(body, static_cast<uint8_t>(file.direction), 1);
    Put(body, file.device, 8);
    Put(body, file.inode, 8);
    if (version >= 2) {
        Put(body, file.fsid, 8);
    }
    Put(body, static_cast<uint64_t>(file.size), 8);
    body.append(reinterpret_cast<const char*>(file.passwordTag.data()), 8);
    body.append(reinterpret_cast<const char*>(file.trailer.data()), kTrailerBytes);
    Put(body, file.path.size(), 2);
    body += file.path;
    if (version >= 2) {
        // Writes the resolved folder, not the raw field, because ParseBegun rejects an entry whose
        // top folder does not hold its path.
        const std::string top = TopFolderOf(file);
        Put(body, top.size(), 2);
        body += top;
    }
    Seal(out, nonce, body);
}

// The caller keeps offset a multiple of kSectorSize and length between 1 and kWindowSize, within
// the file's data: ParseWindow refuses anything else, which would end parsing at this entry.
void AppendWindow(std::string& out, uint64_t nonce, uint32_t id, int64_t offset,
                  const uint8_t* bytes, size_t length) {
    std::string body(1, static_cast<char>(kWindow));
    Put(body, id, 4);
    Put(body, static_cast<uint64_t>(offset), 8);
    Put(body, length, 4);
    std::vector<uint32_t> crcs((length + kSectorSize - 1) / kSectorSize);
    SectorCrcs(bytes, length, crcs.data());
    for (const uint32_t crc : crcs) {
        Put(body, crc, 4);
    }
    Seal(out, nonce, body);
}

void AppendRetired(std::string& out, uint64_t nonce, uint32_t id) {
    std::string body(1, static_cast<char>(kRetired));
    Put(body, id, 4);
    Seal(out, nonce, body);
}

ParsedJournal ParseJournal(std::string_view bytes) {
    ParsedJournal parsed;
    // Too short or without the magic, the result is neither valid nor foreign, and its length
    // stays 0.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return parsed;
    }
    Reader header(bytes.substr(8, kHeaderSize - 8));
    uint64_t version = 0;
    uint64_t reserved = 0;
    uint64_t nonce = 0;
    header.Take(version, 4);
    header.Take(reserved, 4);
    header.Take(nonce, 8);
    if (version < 1 || version > kJournalVersion || reserved != 0) {
        parsed.foreign = true;
        return parsed;
    }
    parsed.valid = true;
    parsed.version = static_cast<uint32_t>(version);
    parsed.nonce = nonce;
    // Maps an id to a position in records, not to a pointer, since push_back may move the records.
    std::unordered_map<uint32_t, size_t> index;
    size_t pos = kHeaderSize;
    while (bytes.size() - pos >= 4) {
        Reader lengthReader(bytes.substr(pos, 4));
        uint64_t bodyLength = 0;
        lengthReader.Take(bodyLength, 4);
        // A body needs at least its type byte, which body[0] and substr(1) below rely on. The
        // upper limit also keeps bodyLength + 4 from overflowing.
        if (bodyLength == 0 || bodyLength > kMaxBody || bytes.size() - pos - 4 < bodyLength + 4) {
            break;
        }
        const std::string_view body = bytes.substr(pos + 4, bodyLength);
        Reader crcReader(bytes.substr(pos + 4 + bodyLength, 4));
        uint64_t crc = 0;
        crcReader.Take(crc, 4);
        if (EntryCrc(nonce, body) != crc) {
            break;
        }
        Reader in(body.substr(1));
        const auto type = static_cast<uint8_t>(body[0]);
        bool ok = false;
        if (type == kBegun) {
            JournalRecord record;
            // An id already seen ends the parse, even if its record is retired, because index
            // keeps retired ids too.
            ok = ParseBegun(in, parsed.version, record.file) && !index.count(record.file.id);
            if (ok) {
                index[record.file.id] = parsed.records.size();
                parsed.records.push_back(std::move(record));
            }
        } else if (type == kWindow || type == kRetired) {
            uint64_t id = 0;
            const auto found = in.Take(id, 4) ? index.find(static_cast<uint32_t>(id)) : index.end();
            // A window or retirement for an unknown or already retired id leaves ok false and
            // stops the parse.
            if (found != index.end() && !parsed.records[found->second].retired) {
                auto& record = parsed.records[found->second];
                if (type == kRetired) {
                    ok = in.AtEnd();
                    record.retired = ok;
                } else {
                    SectorWindow window;
                    ok = ParseWindow(in, record.file, window);
                    if (ok) {
                        record.windows.push_back(std::move(window));
                    }
                }
            }
        }
        // An unknown type ends up here as well.
        if (!ok) {
            break;
        }
        // Moves on only after the whole entry was accepted, so parsed.length ends at the last good
        // one. A retired entry has a 5-byte body and takes 13 bytes: directly after the header it
        // would move pos from 24 to 37.
        pos += 4 + bodyLength + 4;
    }
    parsed.length = pos;
    return parsed;
}

}  // namespace quenzel::journal
