#include "passgen/DrawPassword.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "core/SecureZero.h"
#include "core/Translate.h"
#include "settings/Settings.h"

namespace quenzel::passgen {

namespace {

// The drawn bytes say as much as the password itself.
struct DrawnBytes {
    explicit DrawnBytes(std::size_t count) : bytes(count) {}
    ~DrawnBytes() { core::SecureZero(bytes.data(), bytes.size()); }
    std::vector<uint8_t> bytes;
};

}  // namespace

int ParseLength(std::string_view text) {
    return settings::ParseSettingsInteger(std::string(text)).value_or(kFallbackLength);
}

std::optional<core::SecretText> DrawPassword(const ByteSource& source, std::string_view charset,
                                             int length) {
    if (charset.empty() || length == 0) {
        return std::nullopt;
    }
    if (length < 0 || length > kMaxLength) {
        throw std::range_error(core::Fill(
            core::Tr("Range check error: a password length of %1 is not between 0 and %2"),
            {std::to_string(length), std::to_string(kMaxLength)}));
    }
    const auto count = static_cast<std::size_t>(length);
    DrawnBytes drawn(count);
    source(drawn.bytes.data(), count);
    core::SecretText password;
    password.Reserve(count);
    // b mod L is kept on purpose: the same bytes must give the same passwords as
    // ever; the bias towards the first (256 mod L) characters is documented.
    for (const uint8_t b : drawn.bytes) {
        password.Append(charset[b % charset.size()]);
    }
    return password;
}

std::optional<core::SecretText> DrawPassword(crypto::TZORVEK& generator, std::string_view charset,
                                             int length) {
    return DrawPassword(
        [&generator](uint8_t* buffer, std::size_t count) {
            generator.FillBytes(buffer, static_cast<int64_t>(count));
        },
        charset, length);
}

}  // namespace quenzel::passgen
