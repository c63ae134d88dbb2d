#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <string>

#include "core/Translate.h"

namespace quenzel::app {

namespace {

// The catalogue gettext chose tells its language in its header, the translation
// of the empty text. Qt's own choice would differ: gettext passes LANGUAGE by
// under the C locale, Qt does not.
QString MessagesLanguage() {
    const std::string empty;
    const QString header = QString::fromUtf8(core::Tr(empty.c_str()));
    static const QRegularExpression language(QStringLiteral("(?:^|\\n)Language: *([A-Za-z_@]+)"));
    const QRegularExpressionMatch match = language.match(header);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

QTranslator* TranslateQtTexts() {
    const QString language = MessagesLanguage();
    if (language.isEmpty()) {
        return nullptr;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace quenzel::app
