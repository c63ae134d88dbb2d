#include "safe/CsvFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Errors.h"
#include "core/EscapeControls.h"
#include "core/SecureZero.h"
#include "core/Translate.h"
#include "platform/ReplaceFile.h"
#include "safe/Csv.h"

namespace quenzel::safe {

namespace {

ECsvError TooLarge() {
    return ECsvError(core::Fill(core::Tr("The file is larger than %1 MiB"),
                                {std::to_string(kMaxCsvFile >> 20)}));
}

}  // namespace

SecretText ReadCsvFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw core::EFileError::FromErrno(core::TrLater("Cannot open \"%1\": %2"), path, errno);
    }
    struct stat info {};
    SecretText text;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (static_cast<uint64_t>(info.st_size) > kMaxCsvFile) {
            close(fd);
            throw TooLarge();
        }
        text.Reserve(static_cast<size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            close(fd);
            core::SecureZero(buffer, sizeof buffer);
            throw core::EFileError::FromErrno(core::TrLater("Cannot read \"%1\": %2"), path, error);
        }
        if (got == 0) {
            break;
        }
        if (text.Size() + static_cast<size_t>(got) > kMaxCsvFile) {
            close(fd);
            core::SecureZero(buffer, sizeof buffer);
            throw TooLarge();
        }
        text.Append(std::string_view(buffer, static_cast<size_t>(got)));
    }
    close(fd);
    core::SecureZero(buffer, sizeof buffer);
    return text;
}

std::optional<std::string> RefuseExportTarget(const std::string& path, bool replaceExisting) {
    auto cannot = [&](const std::string& why) {
        return core::Fill(core::Tr("Cannot export to \"%1\": %2"),
                          {core::EscapeControls(path), why});
    };
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        return cannot(std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode)) {
        return cannot(core::Tr("it is a symbolic link, which is not followed"));
    }
    if (!S_ISREG(info.st_mode)) {
        return cannot(core::Tr("it is not a regular file"));
    }
    if (!replaceExisting) {
        return cannot(core::Tr("it exists"));
    }
    return std::nullopt;
}

void WriteExportFile(const std::string& path, const std::string& csv, bool replaceExisting) {
    if (replaceExisting) {
        platform::ReplaceFileAtomically(path, csv, 0600);
    } else {
        platform::CreateFileAtomically(path, csv, 0600);
    }
}

}  // namespace quenzel::safe
