/*
 * Builds the page from top to bottom and keeps the folder tree, the file list and the folder label
 * in step with one path, selectedFolder_. A drive choice or a call from outside goes through
 * SelectFolder(), which stores the path, shows it in the tree and then points the file list and
 * label at it. A move within the tree takes a shorter way that leaves the scroll position alone.
 * Because the file system models load in the background, showing the folder is repeated as folders
 * arrive, and scrollPending_ says whether the tree should still be scrolled to it.
 */
#include "app/forms/EncryptionPage.h"

#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/TextBridge.h"
#include "app/WindowFeedback.h"
#include "app/forms/FocusRing.h"
#include "app/forms/PageFocus.h"
#include "app/forms/PageToolBar.h"
#include "core/Translate.h"
#include "platform/Mounts.h"

namespace quenzel::app {

namespace {

QProgressBar* Bar(const char* name, int maximum, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(16);
    return bar;
}

// The caption names its bar for a screen reader.
QLabel* Caption(const char* name, const char* text, QWidget* bar) {
    auto* label = new QLabel(QString::fromUtf8(text), bar->parentWidget());
    label->setObjectName(QString::fromLatin1(name));
    // A label's accessible buddy relation points at the bar, so the bar must exist before its
    // caption is made.
    label->setBuddy(bar);
    return label;
}

}  // namespace

// The build calls add their widgets to the layout in turn, so their order is the order on screen.
// ConnectSelection() needs the views and models in place, and SelectFolder() comes last because it
// uses all of them and relies on the connections to follow the loading.
EncryptionPage::EncryptionPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TabSheet1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(4);
    BuildLists();
    BuildProgressAndLog();
    ToolBar1 = BottomToolBar("ToolBar1", this);
    layout->addWidget(ToolBar1);
    ConnectSelection();
    SelectFolder(QDir::currentPath());
}

void EncryptionPage::BuildLists() {
    // The cast holds because the constructor installs a QVBoxLayout before it calls this.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setAccessibleName(QString::fromUtf8(core::Tr("Drive")));
    DriveComboBox1->view()->setAccessibleName(QString::fromUtf8(core::Tr("Drives")));
    LetCtrlTabChangePages(DriveComboBox1);
    // The box is filled before its signal is connected, so adding the first drive doesn't select
    // that drive's root.
    for (const auto& point : platform::DiskMountPoints(platform::ReadMountTable())) {
        DriveComboBox1->addItem(FromFileBytes(point));
    }
    layout->addWidget(DriveComboBox1);

    folderModel_ = new QFileSystemModel(this);
    folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    folderModel_->setRootPath(QStringLiteral("/"));
    fileModel_ = new QFileSystemModel(this);
    // Regular files only, as the commands see them: no links, no hidden or special files.
    fileModel_->setFilter(QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks);

    auto* lists = new QHBoxLayout;
    DirectoryListBox = new QTreeView(this);
    DirectoryListBox->setObjectName(QStringLiteral("DirectoryListBox"));
    DirectoryListBox->setAccessibleName(QString::fromUtf8(core::Tr("Folders")));
    ShowFocusRing(DirectoryListBox);
    DirectoryListBox->setModel(folderModel_);
    DirectoryListBox->setHeaderHidden(true);
    // Column 0 is the name; the model's other columns are hidden so that the tree shows names
    // only.
    for (int column = 1; column < folderModel_->columnCount(); ++column) {
        DirectoryListBox->hideColumn(column);
    }
    DirectoryListBox->setRootIndex(folderModel_->index(QStringLiteral("/")));
    FileListBox = new QListView(this);
    FileListBox->setObjectName(QStringLiteral("FileListBox"));
    FileListBox->setAccessibleName(QString::fromUtf8(core::Tr("Files of the selected folder")));
    ShowFocusRing(FileListBox);
    FileListBox->setModel(fileModel_);
    // The user can't select files here, since the commands work on the folder; a current line can
    // still be set from code, as a dropped file does.
    FileListBox->setSelectionMode(QAbstractItemView::NoSelection);
    lists->addWidget(DirectoryListBox, 3);
    lists->addWidget(FileListBox, 2);
    layout->addLayout(lists, 5);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(2, 1, 2, 1);
    Label1 = new QLabel(panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFixedWidth(465);
    Label1->setAccessibleDescription(QString::fromUtf8(core::Tr("Selected folder")));
    panelLayout->addWidget(Label1);
    panelLayout->addStretch();
    layout->addWidget(panel);
}

void EncryptionPage::BuildProgressAndLog() {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // The maximum starts at 1 because a range of 0 to 0 would show a busy bar instead of an empty
    // one.
    ProgressBar1 = Bar("ProgressBar1", 1, this);
    layout->addWidget(Caption("Label3", core::Tr("Current file progress:"), ProgressBar1));
    layout->addWidget(ProgressBar1);
    ProgressBar2 = Bar("ProgressBar2", 100, this);
    layout->addWidget(Caption("Label2", core::Tr("Total progress:"), ProgressBar2));
    layout->addWidget(ProgressBar2);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    // Translators: the pane where the commands write what they did.
    Memo->setAccessibleName(QString::fromUtf8(core::Tr("Log")));
    ShowFocusRing(Memo);
    SetUpLog(*Memo);
    layout->addWidget(Memo, 4);
}

void EncryptionPage::ConnectSelection() {
    // The tree is rooted at the new drive first, so that SelectFolder() finds the folder under the
    // root being shown.
    connect(DriveComboBox1, &QComboBox::currentTextChanged, this, [this](const QString& root) {
        DirectoryListBox->setRootIndex(folderModel_->index(root));
        SelectFolder(root);
    });
    // setModel() gives the view a new selection model, so this connection must come after it.
    // SelectFolder() also lands here through setCurrentIndex(), which only sets the same folder
    // twice.
    connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) {
                    // SelectFolder() isn't used here: it would centre the tree again at every step
                    // the user takes through it.
                    selectedFolder_ = folderModel_->filePath(current);
                    FileListBox->setRootIndex(fileModel_->setRootPath(selectedFolder_));
                    UpdateFolderLabel();
                }
            });
    connect(DirectoryListBox->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &EncryptionPage::ScrollToSelectedFolder);
    // The model sorts what it loaded a moment later, moving rows about.
    connect(folderModel_, &QAbstractItemModel::layoutChanged, this,
            &EncryptionPage::ScrollToSelectedFolder);
    // A press in the tree ends the automatic scrolling, so rows don't move away under the mouse.
    connect(DirectoryListBox, &QAbstractItemView::pressed, this,
            [this] { scrollPending_ = false; });
    connect(folderModel_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        // Only a folder on the way to the selected one matters: with "/home/ann/docs" selected,
        // the loading of "/home" or "/home/ann" shows the selection again.
        if (selectedFolder_.startsWith(loaded)) {
            ShowSelectedFolderInTree();
        }
    });
}

std::string EncryptionPage::SelectedFolder() const {
    return ToFileBytes(selectedFolder_);
}

void EncryptionPage::SelectFolder(const QString& folder) {
    // Cleaning drops a trailing slash and resolves "..", so "/media/usb/" is kept as "/media/usb".
    // The path is stored first because the calls below read it.
    selectedFolder_ = QDir::cleanPath(folder);
    ShowSelectedFolderInTree();
    FileListBox->setRootIndex(fileModel_->setRootPath(selectedFolder_));
    UpdateFolderLabel();
}

// The model lists folders as they load and the view lays rows out later still,
// so the scroll is repeated whenever the tree's extent changes, until the user
// takes the tree in hand.
void EncryptionPage::ShowSelectedFolderInTree() {
    const QModelIndex index = folderModel_->index(selectedFolder_);
    // A path the model can't find leaves the tree as it was; selectedFolder_ still holds it.
    if (!index.isValid()) {
        return;
    }
    if (DirectoryListBox->currentIndex() != index) {
        DirectoryListBox->setCurrentIndex(index);
    }
    // Opens the ancestors but not the folder itself: for "/home/ann/docs" these are "/home/ann",
    // "/home" and "/".
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
        DirectoryListBox->expand(parent);
    }
    // Must be set before the call, which does nothing while it is false.
    scrollPending_ = true;
    ScrollToSelectedFolder();
}

void EncryptionPage::ScrollToSelectedFolder() {
    if (!scrollPending_) {
        return;
    }
    // Deferred: the view finishes its own layout after it announces a new extent.
    QTimer::singleShot(0, this, [this] {
        // Checked again because a press may have come in since the timer was set. The flag stays
        // true after the scroll, so a later change of extent scrolls once more.
        if (scrollPending_) {
            DirectoryListBox->scrollTo(DirectoryListBox->currentIndex(),
                                       QAbstractItemView::PositionAtCenter);
        }
    });
}

void EncryptionPage::UpdateFolderLabel() {
    const QFontMetrics metrics(Label1->font());
    // Label1 has a fixed width of 465, so the text gets 457 pixels and needn't be cut anew when
    // the window is resized.
    Label1->setText(metrics.elidedText(selectedFolder_, Qt::ElideMiddle, Label1->width() - 8));
    Label1->setToolTip(selectedFolder_);
    Label1->setAccessibleName(selectedFolder_);  // whole, not elided
}

}  // namespace quenzel::app
