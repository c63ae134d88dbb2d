/*
 * Keeps the custom set under a single settings entry; the reader and the writer share the section
 * and key names, so changing either loses sets already remembered.
 */
#include "passgen/RememberedCharset.h"

#include "passgen/CharacterSets.h"

namespace quenzel::passgen {

namespace {

constexpr const char* kSection = "main";
constexpr const char* kKey = "charset";

}  // namespace

std::string ReadRememberedCharset(const settings::Settings& settings) {
    return settings.ReadString(kSection, kKey).value_or(std::string(DefaultCharset()));
}

void RememberCharset(settings::Settings& settings, const std::string& charset) {
    settings.WriteString(kSection, kKey, charset);
}

}  // namespace quenzel::passgen
