/*
 * Creates one uniquely named folder on the first call and returns the same path on later ones.
 */
#include "FuzzFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace quenzel::fuzz {

const std::string& FuzzFolder() {
    static const std::string folder = [] {
        const bool shm = access("/dev/shm", W_OK) == 0;
        std::string pattern = std::string(shm ? "/dev/shm" : "/tmp") + "/quenzel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            abort();
        }
        // Static because the handler captures nothing, and constructed before atexit registers it,
        // so it is destroyed only after the handler has run.
        static std::string created = pattern;
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(created, ec);
        });
        return pattern + "/";
    }();
    return folder;
}

}  // namespace quenzel::fuzz
