#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>

#include "app/QtDialogs.h"
#include "app/forms/TForm2.h"
#include "app/forms/TForm3.h"
#include "app/forms/TfrmKeygen.h"
#include "support/FakeDialogs.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;

// The widgets of window whose font is not the application's, by class and name.
// The About page's title and lines are the one deliberate exception: the same
// family, bold, the title larger.
std::vector<std::string> OtherFonts(QWidget* window) {
    std::vector<std::string> others;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    const QFont app = QApplication::font();
    for (QWidget* w : widgets) {
        if (w->objectName() == QStringLiteral("TabSheet2") ||
            (w->parentWidget() && w->parentWidget()->objectName() == QStringLiteral("TabSheet2"))) {
            continue;
        }
        const QFont font = w->font();
        if (font.pixelSize() != 11 || font.families() != app.families()) {
            others.push_back(std::string(w->metaObject()->className()) + " " +
                             w->objectName().toStdString() + " " + font.toString().toStdString());
        }
    }
    return others;
}

// Looks at the box the call opens, once it is open, then closes it.
std::vector<std::string> OtherFontsInBox(const std::function<void()>& open) {
    std::vector<std::string> others = {"no box opened"};
    std::function<void()> look = [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(5, look);
            return;
        }
        others = OtherFonts(box);
        box->reject();
    };
    QTimer::singleShot(0, look);
    open();
    return others;
}

// Every window, dialog and message box, every control in it, in the one
// application font: Tahoma (or its stand-in), 11 pixels.
TEST(DialogFonts, EveryControlOfEveryWindowDialogAndBoxHasTheApplicationFont) {
    FakeDialogs fake;
    TForm2 form(fake);
    form.show();
    TForm3 password(fake, &form);
    TfrmKeygen keygen(fake, &form);
    for (QWidget* window : std::initializer_list<QWidget*>{&form, &password, &keygen}) {
        EXPECT_EQ(OtherFonts(window), std::vector<std::string>{})
            << window->metaObject()->className();
    }
    QtDialogs boxes;
    boxes.SetOwner(&form);
    const std::pair<const char*, std::function<void()>> opened[] = {
        {"information", [&] { boxes.ShowNotice("text", 0); }},
        {"warning", [&] { boxes.ShowNotice("text", 1); }},
        {"error", [&] { boxes.ShowNotice("text", 2); }},
        {"message", [&] { boxes.ShowMessage("text"); }},
        {"question", [&] { boxes.Confirm("question?"); }},
        {"three answers", [&] { boxes.AskYesNoCancel("question?"); }},
        {"file picker", [&] { boxes.PickOpenFile("Open", "*.txt|*.txt", "/"); }},
    };
    for (const auto& [what, open] : opened) {
        EXPECT_EQ(OtherFontsInBox(open), std::vector<std::string>{}) << what;
    }
}

}  // namespace
}  // namespace quenzel::app
