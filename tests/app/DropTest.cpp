/*
 * Sends hand-made drag events to the main form's window and checks which drops it takes and what
 * they change. The fixture builds a small folder tree in a temporary directory and shows the form;
 * Drop then plays enter, move and drop in that order and reports what was accepted. One test runs
 * drops that must select a folder, and sometimes a file, the other drops that must be refused.
 * Both first select the folder "other", which no case expects a drop to select, so a selection
 * that moved, or failed to move, shows up.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <filesystem>
#include <memory>

#include "app/forms/TForm2.h"
#include "support/FakeDialogs.h"
#include "support/TempDir.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;
namespace fs = std::filesystem;

// Offering all three actions leaves the choice to the form, so the LinkAction expected later is
// its own decision and not the only one on offer.
constexpr Qt::DropActions kFileManagerActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

class DropTest : public ::testing::Test {
  protected:
    // The two files hold five bytes each, the size the first test checks again at the end. The
    // form has to be shown here because Drop sends its events to windowHandle(), which is null
    // until the native window exists.
    void SetUp() override {
        fs::create_directories(dir.Path("sub"));
        fs::create_directories(dir.Path("other"));
        WriteFile(dir.Path("sub/b.txt"), std::string("bravo"));
        WriteFile(dir.Path("a.txt"), std::string("alpha"));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // The defaults describe a refusal, so a field counts as success only once an event has set it.
    struct Outcome {
        bool entered = false;
        bool dropped = false;
        Qt::DropAction action = Qt::IgnoreAction;
    };

    // Drags data over the folder tree and lets go, through the window as the
    // window system delivers it; the drop is sent even after a refused enter.
    Outcome Drop(std::unique_ptr<QMimeData> data, Qt::DropActions actions = kFileManagerActions,
                 QWidget* over = nullptr) {
        QWindow* window = form.windowHandle();
        if (!over) {
            over = form.EncryptionPage1->DirectoryListBox;
        }
        // The events go to the window and not to the widget, so the widget's centre is translated
        // into the form's coordinates; the position alone decides which control is hit.
        const QPoint at = over->mapTo(&form, over->rect().center());
        Outcome outcome;
        // The events only borrow the mime data. The data parameter owns it until Drop returns, and
        // sendEvent delivers synchronously, so the pointer stays valid for all three events.
        QDragEnterEvent enter(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        outcome.entered = enter.isAccepted();
        QDragMoveEvent move(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        QDropEvent drop(at, actions, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        outcome.dropped = drop.isAccepted();
        outcome.action = drop.dropAction();
        return outcome;
    }
    static std::unique_ptr<QMimeData> Urls(const QList<QUrl>& urls) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }
    QUrl Local(const std::string& name) const {
        return QUrl::fromLocalFile(QString::fromStdString(dir.Path(name)));
    }
    QString TreeFolder() const {
        // The cast is unchecked: the tree's model must itself be a QFileSystemModel, not a proxy
        // around one.
        const auto* model =
            static_cast<const QFileSystemModel*>(form.EncryptionPage1->DirectoryListBox->model());
        return model->filePath(form.EncryptionPage1->DirectoryListBox->currentIndex());
    }

    TempDir dir;
    FakeDialogs dialogs;
    TForm2 form{dialogs};
};

TEST_F(DropTest, FolderOrFileSelectsItsPlaceAndNothingElse) {
    struct Case {
        const char* what;
        QList<QUrl> urls;
        std::string folder;
        QString file;  // made current in the file list
        QWidget* over = nullptr;
    };
    const Case cases[] = {
        {"a folder", {Local("sub")}, dir.Path("sub"), {}},
        {"a file", {Local("sub/b.txt")}, dir.Path("sub"), QStringLiteral("b.txt")},
        {"a folder over the log", {Local("sub")}, dir.Path("sub"), {}, form.EncryptionPage1->Memo},
        {"a folder over the file list",
         {Local("sub")},
         dir.Path("sub"),
         {},
         form.EncryptionPage1->FileListBox},
        {"a file beside folders", {Local("a.txt")}, dir.Path(), QStringLiteral("a.txt")},
        {"several items, one drive", {Local("sub/b.txt"), Local("other")}, dir.Path(), {}},
    };
    // A plain folder stands in as a further drive, appended last, so with four entries its index
    // is 3.
    form.EncryptionPage1->DriveComboBox1->addItem(QString::fromStdString(dir.Path("other")));
    const int otherDrive = form.EncryptionPage1->DriveComboBox1->count() - 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The tree shows another drive: the drop must bring the folder's own into view.
        form.EncryptionPage1->DriveComboBox1->setCurrentIndex(otherDrive);
        // Reset for every case: the first four all expect "sub", so without this a drop that did
        // nothing would pass on the previous result.
        form.SelectFolder(QString::fromStdString(dir.Path("other")));

        const Outcome outcome = Drop(Urls(c.urls), kFileManagerActions, c.over);
        EXPECT_TRUE(outcome.entered);
        EXPECT_TRUE(outcome.dropped);
        EXPECT_EQ(outcome.action, Qt::LinkAction);  // never a move the source would act on
        EXPECT_EQ(form.SelectedFolder(), c.folder);
        EXPECT_EQ(TreeFolder().toStdString(), c.folder);
        // cleanPath drops a trailing slash, so one can be added back and only whole path
        // components match. The root is tested apart, since "/" plus "/" would match no folder.
        // Were the drive still at "other", "sub" would not start with "other/" and the check would
        // fail.
        const QString drive = QDir::cleanPath(form.EncryptionPage1->DriveComboBox1->currentText());
        EXPECT_TRUE(drive == "/" || QString::fromStdString(c.folder).startsWith(drive + '/'))
            << drive.toStdString();
        EXPECT_EQ(form.EncryptionPage1->Label1->toolTip().toStdString(), c.folder);
        if (!c.file.isEmpty()) {
            // Waits with the event loop running, because QFileSystemModel loads folders in the
            // background and the row may not be there yet when the drop returns.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return form.EncryptionPage1->FileListBox->currentIndex().data().toString() ==
                       c.file;
            })) << form.EncryptionPage1->FileListBox->currentIndex()
                       .data()
                       .toString()
                       .toStdString();
        }
    }
    // Only looked at: nothing enciphered, asked or logged.
    EXPECT_EQ(ReadFile(dir.Path("a.txt")).size(), 5u);
    EXPECT_EQ(ReadFile(dir.Path("sub/b.txt")).size(), 5u);
    EXPECT_TRUE(form.EncryptionPage1->Memo->toPlainText().isEmpty());
    EXPECT_TRUE(dialogs.notices.empty());
    EXPECT_TRUE(dialogs.pickers.empty());
}

TEST_F(DropTest, AnythingElseIsRefusedAndChangesNothing) {
    fs::create_directory_symlink(dir.Path("sub"), dir.Path("link-to-sub"));
    auto text = std::make_unique<QMimeData>();
    text->setText(QString::fromStdString(dir.Path("sub")));
    struct Case {
        const char* what;
        std::unique_ptr<QMimeData> data;
        Qt::DropActions actions = kFileManagerActions;
    };
    // Not const, because each payload is moved out into Drop and can be used only once. The mixed
    // entries hold one good folder each, so the whole drag must be refused, not just the bad item;
    // the last offers a good folder but only the move action, so the action alone causes the
    // refusal.
    Case cases[] = {
        {"text", std::move(text)},
        {"a web page", Urls({QUrl(QStringLiteral("https://example.org/folder/"))})},
        {"a folder with a web page", Urls({Local("sub"), QUrl(QStringLiteral("ftp://host/x"))})},
        {"several drives", Urls({Local("sub"), QUrl::fromLocalFile(QStringLiteral("/proc"))})},
        {"a link to a folder", Urls({Local("link-to-sub")})},
        {"a missing file", Urls({Local("gone.txt")})},
        {"a drag that only moves", Urls({Local("sub")}), Qt::MoveAction},
    };
    // Selected once only, as no case may change it; a drop wrongly taken would also fail the cases
    // after it.
    form.SelectFolder(QString::fromStdString(dir.Path("other")));
    for (auto& c : cases) {
        const Outcome outcome = Drop(std::move(c.data), c.actions);
        EXPECT_FALSE(outcome.entered) << c.what;
        EXPECT_FALSE(outcome.dropped) << c.what;
        EXPECT_EQ(form.SelectedFolder(), dir.Path("other")) << c.what;
    }
    EXPECT_TRUE(dialogs.notices.empty());
}

}  // namespace
}  // namespace quenzel::app
