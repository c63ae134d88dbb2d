#pragma once

#include <QTranslator>

namespace quenzel::app {

// Qt's own texts (the standard buttons, the file picker) in the language the
// program's messages speak, from Qt's installed catalogues; the translator is
// the application's. Null when the messages are English or Qt has no catalogue
// of theirs. Call after StartTranslations, with the application made.
QTranslator* TranslateQtTexts();

}  // namespace quenzel::app
