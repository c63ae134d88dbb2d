#include "passgen/PasswordStrength.h"

#include <zxcvbn.h>

#include <algorithm>
#include <cstdint>

#include "core/Translate.h"
#include "platform/SecretPages.h"

namespace quenzel::passgen {

namespace {

// The Latin key under each Cyrillic letter of the ЙЦУКЕН layout, in the order
// of the code page (А to Я, then а to я).
constexpr char kUpperKeys[] = "F<DULT:PBQRKVYJGHCNEA{WXIO}SM\">Z";
constexpr char kLowerKeys[] = "f,dult;pbqrkvyjghcnea[wxio]sm'.z";
static_assert(sizeof kUpperKeys == 33 && sizeof kLowerKeys == 33);

char KeyOf(uint8_t byte) {
    if (byte >= 0xC0 && byte <= 0xDF) {
        return kUpperKeys[byte - 0xC0];
    }
    if (byte >= 0xE0) {
        return kLowerKeys[byte - 0xE0];
    }
    if (byte == 0xA8 || byte == 0xB8) {  // Ё, ё
        return byte == 0xA8 ? '~' : '`';
    }
    // The estimator reads a C string: a NUL byte of a key file counts as one
    // more uncommon symbol rather than ending the password there.
    return byte == 0 ? static_cast<char>(0x80) : static_cast<char>(byte);
}

// A block of secret pages holding a NUL-terminated text, zeroed when it goes.
class SecretCString {
  public:
    explicit SecretCString(std::size_t length)
        : size_(length + 1), data_(static_cast<char*>(platform::AllocateSecretPages(size_))) {}
    ~SecretCString() { platform::FreeSecretPages(data_, size_); }
    SecretCString(const SecretCString&) = delete;
    SecretCString& operator=(const SecretCString&) = delete;

    char* Data() { return data_; }

  private:
    std::size_t size_;
    char* data_;
};

}  // namespace

StrengthLevel LevelOf(double bits) {
    if (bits < 40) {
        return StrengthLevel::Poor;
    }
    if (bits < 65) {
        return StrengthLevel::Weak;
    }
    return bits < 100 ? StrengthLevel::Good : StrengthLevel::Excellent;
}

const char* LevelName(StrengthLevel level) {
    switch (level) {
        case StrengthLevel::Poor:
            return core::TrLater("Poor");
        case StrengthLevel::Weak:
            return core::TrLater("Weak");
        case StrengthLevel::Good:
            return core::TrLater("Good");
        case StrengthLevel::Excellent:
            return core::TrLater("Excellent");
    }
    return core::TrLater("Poor");
}

Strength EstimateStrength(std::string_view password) {
    SecretCString copy(password.size());
    for (std::size_t i = 0; i < password.size(); ++i) {
        copy.Data()[i] = KeyOf(static_cast<uint8_t>(password[i]));
    }
    copy.Data()[password.size()] = '\0';
    const double bits = ZxcvbnMatch(copy.Data(), nullptr, nullptr);
    return {bits, LevelOf(bits)};
}

std::string DescribeStrength(const Strength& strength) {
    // Translators: a password's strength: "52 bits, Weak"; the English says "bits" even for one.
    const auto bits = static_cast<unsigned long>(std::max(strength.WholeBits(), 0));
    return core::Fill(core::TrN("%1 bits, %2", "%1 bits, %2", bits),
                      {std::to_string(strength.WholeBits()), core::Tr(LevelName(strength.level))});
}

}  // namespace quenzel::passgen
