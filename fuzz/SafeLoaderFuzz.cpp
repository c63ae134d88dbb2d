// The container loader on arbitrary files: header, deciphering, bzip2 and the
// slot area. A run must end in a load or in one of the loader's own errors, with
// the safe holding exactly N slots or none.
//
// Built twice. quenzel_fuzz_safe takes its input as the file. quenzel_fuzz_safe_clear
// enciphers the input's payload before writing the file, so that mutations work
// on the bzip2 stream that the loader deciphers rather than on noise.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <vector>

#include "FuzzFolder.h"
#include "core/Errors.h"
#include "core/Feedback.h"
#include "core/NullFeedback.h"
#include "key/Key.h"
#include "safe/BZip2Errors.h"
#include "safe/Safe.h"
#include "safe/SafeContainer.h"

namespace {

// The key a front end would hold: each test sets it and lets it go.
std::optional<quenzel::key::Key> heldKey;

using namespace quenzel;

// Beyond this a valid N makes every run allocate and zero its slots (up to 2 GiB);
// the bound checks above kMaxSlots and below zero stay in reach.
constexpr int32_t kMaxFuzzedSlots = 64;

using QuietFeedback = core::NullFeedback;

std::string ContainerPath() {
    static const std::string path = fuzz::FuzzFolder() + "safe.pak";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QUENZEL_HOME", fuzz::FuzzFolder().c_str(), 1);
    quenzel::key::SetKeyFrom(heldKey, "fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t slots = 0;
    if (size >= 12) {
        std::memcpy(&slots, data + 8, 4);
        if (slots > kMaxFuzzedSlots && slots <= safe::kMaxSlots) {
            return -1;
        }
    }
    {
        std::vector<uint8_t> file(data, data + size);
#ifdef QUENZEL_FUZZ_CLEAR_PAYLOAD
        if (file.size() > safe::kHeaderSize) {
            safe::CipherSafePayload(*heldKey, std::span(file).subspan(safe::kHeaderSize));
        }
#endif
        std::ofstream out(ContainerPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }
    QuietFeedback feedback;
    (void)safe::SafeTagMatches(*heldKey, ContainerPath());
    bool loaded = false;
    safe::Safe held(ContainerPath());
    try {
        held.Load(*heldKey, feedback);
        loaded = true;
    } catch (const safe::ESafeFormatError&) {
    } catch (const safe::EBZip2Error&) {
    } catch (const core::EFileError&) {
    }
    const size_t count = held.Records().size();
    if (loaded ? count != static_cast<size_t>(slots) : count != 0) {
        abort();
    }
    return 0;
}
