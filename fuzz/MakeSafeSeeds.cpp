// Writes the seeds into the corpus folder given: containers saved by SaveSafe
// under the password "fuzz" and a few damaged ones into safe/, and the same with
// their payload deciphered into safe-clear/.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Feedback.h"
#include "core/NullFeedback.h"
#include "key/Key.h"
#include "platform/AppFolders.h"
#include "safe/Safe.h"
#include "safe/SafeContainer.h"
#include "safe/SlotBuffer.h"

namespace {

// The key a front end would hold: each test sets it and lets it go.
std::optional<quenzel::key::Key> heldKey;

using namespace quenzel;
using Bytes = std::vector<uint8_t>;

using QuietFeedback = core::NullFeedback;

// The corpus folder with a trailing slash; main sets it before the first Write, which appends to
// it directly.
std::string folder;

Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& name, const Bytes& bytes) {
    std::ofstream out(folder + "safe/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Saves the safe as it stands now and returns the bytes of its file. The options are rewritten
// each time, so a block size of 1 given once does not carry over to the next call, which is back
// at 9. The stream closes before Save runs.
Bytes Saved(safe::Safe& held, int blockSize = 9) {
    std::ofstream(platform::AppFolderPath() + "options.ini")
        << "[compressor]\nblocksize=" << blockSize << "\n";
    QuietFeedback feedback;
    held.Save(*heldKey, feedback);
    return Read(held.Path());
}

// Appends a slot in use with a fixed creation value, so the record does not depend on the clock.
void Add(safe::Safe& held, const char* title, const char* login, const char* password,
         const char* note) {
    safe::SlotBuffer record;
    record->InUse = 1;
    safe::WriteField(*record, safe::SafeField::Title, title);
    safe::WriteField(*record, safe::SafeField::Login, login);
    safe::WriteField(*record, safe::SafeField::Password, password);
    safe::WriteField(*record, safe::SafeField::OtherInfo, note);
    safe::WriteCreated(*record, 45000.5);
    held.AppendSlot(*record);
}

// Works on its own copy, so one container can serve as the base for several damaged ones. The
// caller must see to it that offset + 4 lies within the bytes.
Bytes WithInt32(Bytes bytes, size_t offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quenzel_fuzz_seeds CORPUS-FOLDER\n";
        return 2;
    }
    folder = std::string(argv[1]) + "/";
    std::filesystem::create_directories(folder + "safe");
    std::filesystem::create_directories(folder + "safe-clear");
    const auto work = std::filesystem::temp_directory_path() / "quenzel-fuzz-seeds";
    std::filesystem::create_directories(work);
    setenv("QUENZEL_HOME", work.c_str(), 1);
    quenzel::key::SetKeyFrom(heldKey, "fuzz");

    // This one safe is changed step by step, and each seed captures its state at that point, so
    // the order of the calls below decides what the files contain.
    safe::Safe held(platform::AppFolderPath() + "safe.pak");
    Write("empty.pak", Saved(held));
    {
        // Appended without InUse being set, unlike the records from Add.
        safe::SlotBuffer free;
        held.AppendSlot(*free);
    }
    Write("one-free-slot.pak", Saved(held));
    // Starts over, so that the free slot is not saved along with the two records.
    held.Clear();
    Add(held, "Mail", "me@example.org", "p4ss", "line one\r\nline two");
    Add(held, "Bank", "12345", "\xCF\xE0\xF0\xEE\xEB\xFC", "");
    const Bytes two = Saved(held);
    Write("two-records.pak", two);
    Write("two-records-block1.pak", Saved(held, 1));
    Add(held, "Shop", "buyer", "x", "note");
    // Bank was added between Mail and Shop, so the deletion falls in the middle of the safe, not
    // at its end.
    held.Delete("Bank");
    Write("three-slots-one-free.pak", Saved(held));

    // Offset 8 holds the slot count N. The payload still carries two records, so 1 is too few and
    // 4 too many.
    Write("more-records-than-n.pak", WithInt32(two, 8, 1));
    Write("fewer-records-than-n.pak", WithInt32(two, 8, 4));
    Write("negative-n.pak", WithInt32(two, 8, -1));
    Write("negative-length.pak", WithInt32(two, 12, -1));
    Bytes trailing = two;
    trailing.push_back(0);
    Write("byte-after-payload.pak", trailing);
    Bytes cut(two.begin(), two.end() - 10);
    // The length field at offset 12 counts the bytes after the first 16. It is adjusted to the
    // cut, so the damage lies in the payload and not in a mismatched length: a file of 500 bytes
    // is cut to 490 and gets 474.
    Write("payload-cut.pak", WithInt32(cut, 12, static_cast<int32_t>(cut.size() - 16)));
    // 14 bytes end in the middle of the length field, which occupies offsets 12 to 15.
    Write("header-only.pak", Bytes(two.begin(), two.begin() + 14));

    quenzel::key::SetKeyFrom(heldKey, "another password");
    Write("other-password.pak", Saved(held));

    // The first password has to be back before the loop. The file saved under the other one is run
    // through this key as well, so its payload does not come out as clear text.
    quenzel::key::SetKeyFrom(heldKey, "fuzz");
    for (const auto& entry : std::filesystem::directory_iterator(folder + "safe")) {
        Bytes bytes = Read(entry.path().string());
        // The same call enciphers and deciphers. A file no longer than the header has no payload
        // and is copied unchanged.
        if (bytes.size() > safe::kHeaderSize) {
            safe::CipherSafePayload(*heldKey, std::span(bytes).subspan(safe::kHeaderSize));
        }
        std::ofstream out(folder + "safe-clear/" + entry.path().filename().string(),
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::remove_all(work);
    return 0;
}
