#include "passgen/KeyFileWriter.h"

#include <sys/stat.h>

#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/AppFolderGuard.h"
#include "platform/ReplaceFile.h"

namespace quenzel::passgen {

void WriteKeyFile(const std::string& path, const core::SecretText& password) {
    struct stat st {};
    // A link is replaced as a name (its target stays); a FIFO, a device or a
    // folder is never taken for an old key.
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        throw core::EFileError(
            path, core::Fill(core::Tr("Cannot write the key file \"%1\": something other than a "
                                      "regular file is there, and only a regular file or a link "
                                      "is replaced"),
                             {path}));
    }
    platform::RefuseAppFolderTarget(path);
    platform::ReplaceFileAtomically(path, password.Text(), S_IRUSR | S_IWUSR);
}

}  // namespace quenzel::passgen
