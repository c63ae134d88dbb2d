#include "settings/Settings.h"

#include <SimpleIni.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>

#include "core/Errors.h"
#include "core/Translate.h"
#include "platform/AppFolders.h"
#include "platform/FileLock.h"
#include "platform/ReplaceFile.h"

namespace quenzel::settings {

namespace {

// Raw bytes; section and key names match without regard to letter case.
struct Ini {
    CSimpleIniA data{false, false, false};
    Ini() { data.SetSpaces(false); }
};

// Whether the file could be read; a missing file reads as empty.
bool Load(const std::string& path, Ini& ini, int& error, std::string* bytes = nullptr) {
    // O_NONBLOCK: a FIFO in its place must not hang the command.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return error == ENOENT;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    if (error != 0) {
        return false;
    }
    ini.data.LoadData(text);
    if (bytes) {
        *bytes = std::move(text);
    }
    return true;
}

// Another program's change is a few milliseconds of work; one that takes longer has hung.
constexpr std::chrono::seconds kLockWait{5};

}  // namespace

Settings Settings::InAppFolder() {
    // Made when missing. One that cannot be made (the window said so at start-up)
    // still names where the file belongs: reading finds nothing, writing fails naming it.
    const std::string folder = platform::AppFolderPath();
    try {
        platform::CreateAppFolder(folder);
    } catch (const core::EFileError&) {
    }
    return Settings(folder + "options.ini");
}

std::optional<std::string> Settings::ReadString(const std::string& section,
                                                const std::string& key) const {
    Ini ini;
    int error = 0;
    if (!Load(path_, ini, error)) {
        return std::nullopt;
    }
    const char* value = ini.data.GetValue(section.c_str(), key.c_str(), nullptr);
    if (!value) {
        return std::nullopt;
    }
    return std::string(value);
}

int Settings::ReadInteger(const std::string& section, const std::string& key, int fallback) const {
    const auto text = ReadString(section, key);
    if (!text) {
        return fallback;
    }
    return ParseSettingsInteger(*text).value_or(fallback);
}

void Settings::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    if (!FitsOneSettingsLine(section) || !FitsOneSettingsLine(key) || !FitsOneSettingsLine(value)) {
        throw ESettingsError(
            path_, core::Fill(core::Tr("Cannot write \"%1\": the value of \"%2\" holds a line "
                                       "break or a NUL character"),
                              {path_, key}));
    }
    std::string target;
    std::optional<platform::FileLock> lock;
    try {
        // Through a link the file it leads to is changed, and the link stays.
        target = platform::FollowLinks(path_);
        // The window and the command line each read, change and replace the whole
        // file: one at a time, or one of them loses the other's change.
        lock = platform::FileLock::Acquire(target + ".lock", kLockWait);
    } catch (const core::EFileError& e) {
        throw ESettingsError(path_, e.what());
    }
    if (!lock) {
        throw ESettingsError(
            path_, core::Fill(core::Tr("Cannot write \"%1\": another program keeps changing it"),
                              {path_}));
    }
    Ini ini;
    int error = 0;
    std::string original;
    if (!Load(target, ini, error, &original)) {
        // Writing over a file we cannot read would lose what it holds.
        throw ESettingsError(
            path_, core::Fill(core::Tr("Cannot write \"%1\": %2"), {path_, std::strerror(error)}));
    }
    if (original.find('\0') != std::string::npos) {
        throw ESettingsError(
            path_,
            core::Fill(
                core::Tr(
                    "Cannot write \"%1\": it holds a NUL byte, and what follows it would be lost"),
                {path_}));
    }
    if (ini.data.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0) {
        throw ESettingsError(
            path_, core::Fill(core::Tr("Cannot write \"%1\": the value is not valid"), {path_}));
    }
    std::string text;
    ini.data.Save(text);
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    try {
        platform::ReplaceFileAtomically(target, text, S_IRUSR | S_IWUSR);
    } catch (const core::EFileError& e) {
        throw ESettingsError(path_, e.what());
    }
}

void Settings::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

bool FitsOneSettingsLine(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::optional<int> ParseSettingsInteger(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    // Hexadecimal takes the full 32 bits, as the value's bit pattern.
    const uint64_t limit = base == 16 ? UINT32_MAX : uint64_t{INT_MAX} + (negative ? 1 : 0);
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > limit) {
            return std::nullopt;
        }
    }
    int64_t result = base == 16 ? static_cast<int32_t>(static_cast<uint32_t>(value))
                                : static_cast<int64_t>(value);
    return static_cast<int>(negative ? -result : result);
}

}  // namespace quenzel::settings
