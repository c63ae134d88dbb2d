#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "app/AppFont.h"
#include "app/CommandLine.h"
#include "app/Logo.h"
#include "app/QtDialogs.h"
#include "app/QtTranslations.h"
#include "app/forms/TForm2.h"
#include "core/Translate.h"
#include "platform/Hardening.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
    quenzel::platform::OpenMissingStandardStreams();
    quenzel::platform::HardenProcess();  // before any password is typed or read
    quenzel::core::StartTranslations(QUENZEL_LOCALEDIR);
    // Answered before Qt starts: help2man and plain terminals have no display.
    if (const auto text = quenzel::app::InformationRequest(argc, argv)) {
        std::fputs(text->c_str(), stdout);
        return 0;
    }
    // QApplication takes its own options out of argv, so ours never shift.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenzel"));
    quenzel::app::TranslateQtTexts();
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(quenzel::app::DrawLogo(256))));
    quenzel::app::UseApplicationFont();

    quenzel::app::QtDialogs dialogs;
    quenzel::app::TForm2 form(dialogs);
    dialogs.SetOwner(&form);
    form.FormCreate(quenzel::app::CommandLine::FromArguments(argc, argv));
    form.show();
    return QApplication::exec();
}
