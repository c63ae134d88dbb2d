#include "key/KeyFile.h"

#include <sys/stat.h>

#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/File.h"

namespace quenzel::key {

// Read without a lock, so that programs started side by side with one key file
// (scripts, twenty `safe add` at once) are not turned away from it; no link is
// followed and only a regular file is read, all the same.
core::SecretText ReadKeyFileContent(const std::string& path) {
    auto file = platform::File::OpenUnlocked(path);
    if (file.Size() > kMaxKeyFileSize) {
        throw core::EFileError(
            path, core::Fill(core::TrN("Cannot use \"%1\" as a key file: it is %2 bytes long, more "
                                       "than the 16 MiB (16,777,216 bytes) a key file may hold",
                                       "Cannot use \"%1\" as a key file: it is %2 bytes long, more "
                                       "than the 16 MiB (16,777,216 bytes) a key file may hold",
                                       static_cast<unsigned long>(file.Size())),
                             {path, std::to_string(file.Size())}));
    }
    std::string content(static_cast<size_t>(file.Size()), '\0');
    content.resize(file.ReadAt(reinterpret_cast<uint8_t*>(content.data()), content.size(), 0));
    file.Close();
    return core::SecretText(std::move(content));  // the same buffer, wiped when it goes
}

core::SecretText ReadKeyFile(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return {};
    }
    return ReadKeyFileContent(path);
}

}  // namespace quenzel::key
