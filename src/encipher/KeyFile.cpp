/*
 * Reads a key file whole into a string; the variant for a possibly absent file looks for it first.
 */
#include "encipher/KeyFile.h"

#include <sys/stat.h>

#include "platform/File.h"

namespace quenzel::encipher {

std::string ReadKeyFileContent(const std::string& path) {
    auto file = platform::File::OpenExclusive(path, platform::Access::Read);
    std::string content(static_cast<size_t>(file.Size()), '\0');
    // ReadAt can return fewer bytes than asked for, so the string shrinks to what came.
    content.resize(file.ReadAt(reinterpret_cast<uint8_t*>(content.data()), content.size(), 0));
    file.Close();
    return content;
}

std::string ReadKeyFile(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return {};
    }
    return ReadKeyFileContent(path);
}

}  // namespace quenzel::encipher
