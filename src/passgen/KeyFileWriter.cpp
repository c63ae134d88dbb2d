#include "passgen/KeyFileWriter.h"

#include <sys/stat.h>

#include "platform/ReplaceFile.h"

namespace quenzel::passgen {

void WriteKeyFile(const std::string& path, const SecretText& password) {
    platform::ReplaceFileAtomically(path, password.Text(), S_IRUSR | S_IWUSR);
}

}  // namespace quenzel::passgen
