#include "core/Translate.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>

namespace quenzel::core {

namespace {

constexpr const char* kDomain = "quenzel";

}  // namespace

void StartTranslations(const char* localeFolder) {
    // LC_MESSAGES alone: a Russian LC_NUMERIC would turn "1.5" into a refused
    // --wait and dates into other digits.
    std::setlocale(LC_MESSAGES, "");
    const char* folder = std::getenv("QUENZEL_LOCALEDIR");
    bindtextdomain(kDomain, folder && *folder ? folder : localeFolder);
    // Whatever the locale's character set, the program speaks UTF-8; so do the
    // C library's reasons (strerror) inside its messages, which under the C
    // character set would come transliterated.
    bind_textdomain_codeset(kDomain, "UTF-8");
    bind_textdomain_codeset("libc", "UTF-8");
}

const char* Tr(const char* text) {
    // gettext answers "" with the catalogue's header.
    return *text ? dgettext(kDomain, text) : text;
}

std::string MessagesLanguage() {
    // The catalogue's header, the translation of the empty text, names it.
    const std::string header = dgettext(kDomain, "");
    const std::string field = "Language:";
    const auto at = header.find(field);
    if (at == std::string::npos || (at > 0 && header[at - 1] != '\n')) {
        return "";
    }
    const auto begin = header.find_first_not_of(' ', at + field.size());
    const auto end =
        header.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_@", begin);
    return begin == std::string::npos ? "" : header.substr(begin, end - begin);
}

const char* TrN(const char* singular, const char* plural, unsigned long count) {
    return dngettext(kDomain, singular, plural, count);
}

std::string Fill(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(text[i + 1] - '1');
            if (index < values.size()) {
                out += values.begin()[index];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace quenzel::core
