#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quenzel::core {

// The user's language, as gettext finds it: LANGUAGE, then LC_ALL, LC_MESSAGES
// and LANG. Only the messages follow it; numbers, dates and the parsing of
// options stay as in the C locale. localeFolder holds <lang>/LC_MESSAGES/quenzel.mo;
// $QUENZEL_LOCALEDIR, when set, is used instead (a build tree, the tests).
void StartTranslations(const char* localeFolder);

// text in the user's language; text itself when no catalogue has it, so that
// under the C or an English locale every text is what it always was.
const char* Tr(const char* text);
// Marks a text kept as a constant for the catalogue; Tr() it where it is shown.
constexpr const char* TrLater(const char* text) {
    return text;
}
// The language of the catalogue gettext chose ("ru"), empty when none: Qt's own
// texts must follow it, not a guess of their own from the locale.
std::string MessagesLanguage();
// The form that fits count ("1 record", "2 records"; Russian has three).
const char* TrN(const char* singular, const char* plural, unsigned long count);

// text with %1, %2 ... replaced by values in order (Qt's convention, which
// translators know and msgfmt checks): a translation may move them about.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace quenzel::core
