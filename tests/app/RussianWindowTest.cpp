#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <optional>

#include "app/CommandLine.h"
#include "app/QtTranslations.h"
#include "app/StatusTexts.h"
#include "app/forms/HealthReportDialog.h"
#include "app/forms/TForm2.h"
#include "app/forms/TForm3.h"
#include "app/forms/TfrmKeygen.h"
#include "core/Translate.h"
#include "random/GlobalRandom.h"
#include "safe/RecordStore.h"
#include "support/FakeDialogs.h"
#include "support/ScopedEnv.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;

// While it lives, the messages come from the build tree's Russian catalogue and
// Qt's own texts from Qt's; afterwards everything is English again.
class RussianMessages {
  public:
    RussianMessages() {
        all_.emplace("LC_ALL", "C.UTF-8");
        language_.emplace("LANGUAGE", "ru");
        catalogues_.emplace("QUENZEL_LOCALEDIR", QUENZEL_LOCALE_BUILD_DIR);
        core::StartTranslations(QUENZEL_LOCALE_BUILD_DIR);
        qtTexts_ = TranslateQtTexts();
    }
    ~RussianMessages() {
        if (qtTexts_) {
            QCoreApplication::removeTranslator(qtTexts_);
            delete qtTexts_;
        }
        catalogues_.reset();
        language_.reset();
        all_.reset();
        core::StartTranslations(QUENZEL_LOCALE_BUILD_DIR);
    }
    RussianMessages(const RussianMessages&) = delete;
    RussianMessages& operator=(const RussianMessages&) = delete;

    bool QtTranslated() const { return qtTexts_ != nullptr; }

  private:
    std::optional<ScopedEnv> all_, language_, catalogues_;
    QTranslator* qtTexts_ = nullptr;
};

// The captions in top that do not show whole: a label or button given less room
// than it asks for, a control reaching past the window, a tab, menu or toolbar
// button pushed out of its bar, a list item wider than its cell.
QStringList CutCaptions(QWidget* top) {
    QStringList cut;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible()) {
            continue;
        }
        QString text;
        bool cramped = false;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            cramped = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                        : label->minimumSizeHint().width() > label->width();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
            cramped = button->sizeHint().width() > button->width();
        }
        if (text.isEmpty()) {
            continue;
        }
        if (cramped || !top->rect().contains(QRect(w->mapTo(top, QPoint(0, 0)), w->size()))) {
            cut << text;
        }
    }
    for (auto* bar : top->findChildren<QTabBar*>()) {
        for (int i = 0; bar->isVisible() && i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            if (tab.right() >= bar->width() ||
                bar->fontMetrics().horizontalAdvance(bar->tabText(i)) > tab.width()) {
                cut << bar->tabText(i);
            }
        }
    }
    for (auto* bar : top->findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            if (bar->isVisible() && !action->text().isEmpty() &&
                !bar->widgetForAction(action)->isVisible()) {
                cut << action->text();
            }
        }
    }
    for (auto* bar : top->findChildren<QMenuBar*>()) {
        for (QAction* action : bar->actions()) {
            if (bar->actionGeometry(action).right() >= bar->width()) {
                cut << action->text();
            }
        }
    }
    for (auto* list : top->findChildren<QListWidget*>()) {
        for (int row = 0; list->isVisible() && row < list->count(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (list->sizeHintForIndex(index).width() > list->visualRect(index).width()) {
                cut << list->item(row)->text();
            }
        }
    }
    return cut;
}

// The entries that have no letter of their own: none, or one another entry has.
QStringList SharedMnemonics(const QList<QAction*>& actions) {
    QStringList shared;
    QSet<QChar> letters;
    for (QAction* action : actions) {
        const QString text = action->text();
        if (action->isSeparator()) {
            continue;
        }
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        const QChar letter =
            amp >= 0 && amp + 1 < text.size() ? text.at(amp + 1).toLower() : QChar();
        if (letter.isNull() || letters.contains(letter)) {
            shared << text;
        }
        letters.insert(letter);
    }
    return shared;
}

// Shows top as the user first sees it.
void Show(QWidget& top) {
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    QCoreApplication::processEvents();
}

class RussianWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { random::SeedGlobalRandom(); }
    void TearDown() override { random::FreeGlobalRandom(); }

    FakeDialogs dialogs;
};

// The translations reach the window, its menus and dialogs, and Qt's own
// buttons; the letters that open a menu or choose an item stay unique.
TEST_F(RussianWindowTest, TheWindowSpeaksRussian) {
    const RussianMessages russian;
    ASSERT_TRUE(russian.QtTranslated());
    TForm2 form(dialogs);
    EXPECT_EQ(form.PageControl1->tabText(0), QStringLiteral("Шифрование"));
    EXPECT_EQ(form.PageControl1->tabText(1), QStringLiteral("Хранилище паролей"));
    EXPECT_EQ(form.MenuFile->title(), QStringLiteral("&Файл"));
    EXPECT_EQ(form.MenuPasswordSafe->accessibleName(), QStringLiteral("Хранилище паролей"));
    EXPECT_EQ(form.StatusPanel1->text(), QStringLiteral("Ожидание"));
    EXPECT_EQ(form.SafePage1->ToolButton9->text(), QStringLiteral("&Открыть хранилище"));
    EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("Encipherselected1"))->iconText(),
              QStringLiteral("Зашифровать"));
    EXPECT_EQ(form.SafePage1->StrengthBar3->accessibleName(), QStringLiteral("Надёжность пароля"));

    EXPECT_EQ(SharedMnemonics(form.menuBar()->actions()), QStringList());
    for (QMenu* menu : form.menuBar()->findChildren<QMenu*>()) {
        EXPECT_EQ(SharedMnemonics(menu->actions()), QStringList()) << menu->title().toStdString();
    }

    // The checks, too long for the toolbar's row in Russian, have one of their own
    // below it, and the keyboard still reaches them right after Decipher.
    Show(form);
    QToolBar* bar = form.EncryptionPage1->ToolBar1;
    const auto button = [&form](const char* name) {
        QAction* action = form.findChild<QAction*>(QString::fromLatin1(name));
        for (QToolBar* row : form.EncryptionPage1->findChildren<QToolBar*>()) {
            if (QWidget* shown = row->widgetForAction(action)) {
                return shown;
            }
        }
        return static_cast<QWidget*>(nullptr);
    };
    ASSERT_NE(button("ToolButton7"), nullptr);
    EXPECT_GT(button("ToolButton7")->mapTo(&form, QPoint()).y(), bar->mapTo(&form, QPoint()).y());
    EXPECT_EQ(button("Decipherselected1")->nextInFocusChain(), button("ToolButton7"));
    EXPECT_EQ(button("ToolButton7")->nextInFocusChain(), button("ToolButton8"));

    char program[] = "quenzel";
    char help[] = "--help";
    char* arguments[] = {program, help};
    EXPECT_EQ(InformationRequest(2, arguments).value_or("").rfind("Использование: quenzel", 0), 0u);

    TForm3 password(dialogs, &form);
    EXPECT_EQ(password.windowTitle(), QStringLiteral("Ввод пароля"));
    EXPECT_EQ(password.Button2->text(), QStringLiteral("Отмена"));
    const safe::RecordStore records;
    HealthReportDialog report(safe::HealthReport{}, records, 365, &form);
    EXPECT_EQ(report.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->text(),
              QStringLiteral("Закрыть"));
}

// In English and in Russian, every page of the window at its designed size and
// each of its dialogs shows every caption whole, and so does the status panel
// each text the window writes there.
TEST_F(RussianWindowTest, NoCaptionIsCut) {
    for (const bool inRussian : {false, true}) {
        SCOPED_TRACE(inRussian ? "Russian" : "English");
        std::optional<RussianMessages> russian;
        if (inRussian) {
            russian.emplace();
        }
        TForm2 form(dialogs);
        Show(form);
        for (int page = 0; page < form.PageControl1->count(); ++page) {
            form.PageControl1->setCurrentIndex(page);
            for (int inner = 0; inner < (page == 1 ? 2 : 1); ++inner) {
                form.SafePage1->PageControl2->setCurrentIndex(inner);
                QCoreApplication::processEvents();
                EXPECT_EQ(CutCaptions(&form).join(QStringLiteral(" | ")).toStdString(), "")
                    << "page " << page << "." << inner;
            }
        }
        // The window's own texts fit the panel as designed; a longer one from a
        // command widens it.
        for (const char* status : kWindowStatusTexts) {
            form.StatusPanel1->setText(QString::fromUtf8(core::Tr(status)));
            EXPECT_LE(form.StatusPanel1->minimumSizeHint().width(), form.StatusPanel1->width())
                << status;
        }
        form.Feedback().SetStatusText("Файл не зашифрован или пароль неверный");
        EXPECT_LE(form.StatusPanel1->minimumSizeHint().width(), form.StatusPanel1->width());

        TForm3 password(dialogs, &form);
        Show(password);
        EXPECT_EQ(CutCaptions(&password).join(QStringLiteral(" | ")).toStdString(), "");
        TfrmKeygen generator(dialogs, &form);
        Show(generator);
        EXPECT_EQ(CutCaptions(&generator).join(QStringLiteral(" | ")).toStdString(), "");
        generator.close();
        const safe::RecordStore records;
        HealthReportDialog report(safe::HealthReport{}, records, 365, &form);
        Show(report);
        EXPECT_EQ(CutCaptions(&report).join(QStringLiteral(" | ")).toStdString(), "");
    }
}

}  // namespace
}  // namespace quenzel::app
