#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <string>

#include "core/Translate.h"

namespace quenzel::app {

namespace {

// The language of the catalogue gettext chose. Qt's own choice would differ:
// gettext passes LANGUAGE by under the C locale, Qt does not.
QString MessagesLanguage() {
    return QString::fromStdString(core::MessagesLanguage());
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
