/*
 * Builds the window's Encryption and About pages, its status bar and the Encryption page's
 * toolbar. On the Encryption page a choice in the drive box re-roots the folder tree, and the
 * tree's current folder in turn sets selectedFolder_, the file list and the folder label. The
 * folder model loads in the background, so the tree is brought back to the selected folder as rows
 * arrive and are sorted. PageControl1 must exist before either page is built, and tabs take their
 * index from the order in which the pages are added.
 */
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include "app/Logo.h"
#include "app/TextBridge.h"
#include "app/WindowFeedback.h"
#include "app/forms/PageToolBar.h"
#include "app/forms/TForm2.h"
#include "platform/Mounts.h"

namespace quenzel::app {

namespace {

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    return label;
}

// The bar starts empty and is owned by parent. A maximum of 0 would turn it into Qt's busy
// indicator, so callers pass at least 1.
QProgressBar* Bar(const char* name, int maximum, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, maximum);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedHeight(16);
    return bar;
}

}  // namespace

// Widgets and models come first, then the connections, then the first folder: each step uses what
// the one before it made.
void TForm2::BuildEncryptionPage() {
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* layout = new QVBoxLayout(TabSheet1);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(4);

    DriveComboBox1 = new QComboBox(TabSheet1);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    // Filled before currentTextChanged is connected: the first item added becomes current at once,
    // and would otherwise select that mount point during construction.
    for (const auto& point : platform::DiskMountPoints(platform::ReadMountTable())) {
        DriveComboBox1->addItem(FromFileBytes(point));
    }
    layout->addWidget(DriveComboBox1);

    folderModel_ = new QFileSystemModel(this);
    folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // The model reads nothing from the disk until it has a root path. It stays at "/", so that
    // index() can resolve a folder under any mount point.
    folderModel_->setRootPath(QStringLiteral("/"));
    // A second model, because the file list needs its own filter and a root that follows the
    // selected folder without disturbing the tree.
    fileModel_ = new QFileSystemModel(this);
    // Regular files only, as the commands see them: no links, no hidden or special files.
    fileModel_->setFilter(QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks);

    auto* lists = new QHBoxLayout;
    DirectoryListBox = new QTreeView(TabSheet1);
    DirectoryListBox->setObjectName(QStringLiteral("DirectoryListBox"));
    DirectoryListBox->setModel(folderModel_);
    DirectoryListBox->setHeaderHidden(true);
    // Column 0 holds the name; the model's other columns, such as size and date, are hidden.
    for (int column = 1; column < folderModel_->columnCount(); ++column) {
        DirectoryListBox->hideColumn(column);
    }
    DirectoryListBox->setRootIndex(folderModel_->index(QStringLiteral("/")));
    FileListBox = new QListView(TabSheet1);
    FileListBox->setObjectName(QStringLiteral("FileListBox"));
    FileListBox->setModel(fileModel_);
    // The list only shows what the folder holds; no file can be picked in it.
    FileListBox->setSelectionMode(QAbstractItemView::NoSelection);
    lists->addWidget(DirectoryListBox, 3);
    lists->addWidget(FileListBox, 2);
    // The stretch factors share out the spare height: 5 parts of 9 go to the lists and 4 to the
    // log, while the rows between keep their own height.
    layout->addLayout(lists, 5);

    auto* panel = new QFrame(TabSheet1);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(2, 1, 2, 1);
    Label1 = new QLabel(panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    // A fixed width keeps a long path from widening the page.
    Label1->setFixedWidth(465);
    panelLayout->addWidget(Label1);
    panelLayout->addStretch();
    layout->addWidget(panel);

    auto* label3 = Caption(QStringLiteral("Current file progress:"), TabSheet1);
    label3->setObjectName(QStringLiteral("Label3"));
    layout->addWidget(label3);
    ProgressBar1 = Bar("ProgressBar1", 1, TabSheet1);
    layout->addWidget(ProgressBar1);
    auto* label2 = Caption(QStringLiteral("Total progress:"), TabSheet1);
    label2->setObjectName(QStringLiteral("Label2"));
    layout->addWidget(label2);
    ProgressBar2 = Bar("ProgressBar2", 100, TabSheet1);
    layout->addWidget(ProgressBar2);

    Memo = new QPlainTextEdit(TabSheet1);
    Memo->setObjectName(QStringLiteral("Memo"));
    SetUpLog(*Memo);
    layout->addWidget(Memo, 4);

    // Creates ToolBar1 as a child of TabSheet1, so it must run after the page is made and before
    // the next line.
    BuildToolBar1();
    layout->addWidget(ToolBar1);
    PageControl1->addTab(TabSheet1, QStringLiteral("Encryption"));

    // Choosing a mount point such as /media/usb makes its subfolders the tree's top level. The
    // mount point itself then has no row, but is still handed to SelectFolder.
    connect(DriveComboBox1, &QComboBox::currentTextChanged, this, [this](const QString& root) {
        DirectoryListBox->setRootIndex(folderModel_->index(root));
        SelectFolder(root);
    });
    // The selection model belongs to the model set above: another setModel call would replace it
    // and leave this connection behind. Mouse, keyboard and code all arrive here. An invalid index
    // leaves the last folder selected.
    connect(DirectoryListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) {
                    selectedFolder_ = folderModel_->filePath(current);
                    // setRootPath returns the index of the new root, which the list needs to show
                    // that folder's files.
                    FileListBox->setRootIndex(fileModel_->setRootPath(selectedFolder_));
                    UpdateFolderLabel();
                }
            });
    connect(DirectoryListBox->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &TForm2::ScrollToSelectedFolder);
    // The model sorts what it loaded a moment later, moving rows about.
    connect(folderModel_, &QAbstractItemModel::layoutChanged, this,
            &TForm2::ScrollToSelectedFolder);
    // A press in the tree cancels a scroll still waiting to be done.
    connect(DirectoryListBox, &QAbstractItemView::pressed, this,
            [this] { scrollPending_ = false; });
    // With /home/user/docs selected, the loading of /, /home or /home/user brings the tree back to
    // it; the loading of /usr does not.
    connect(folderModel_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        if (selectedFolder_.startsWith(loaded)) {
            ShowSelectedFolderInTree();
        }
    });
    // Last, when the views and connections that follow a selection are in place.
    SelectFolder(QDir::currentPath());
}

// This page must be the third tab: About1Click opens index 2, and PageControl1Change looks up its
// menu rule by the same index.
void TForm2::BuildAboutPage() {
    TabSheet2 = new QWidget(PageControl1);
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* layout = new QVBoxLayout(TabSheet2);
    layout->setContentsMargins(12, 12, 12, 12);

    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(TabSheet2);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QPixmap::fromImage(DrawLogo(128)));
    picture->setFixedSize(128, 128);
    top->addWidget(picture, 0, Qt::AlignTop);
    auto* title = new QLabel(QStringLiteral("Quenzel"), TabSheet2);
    title->setObjectName(QStringLiteral("TitleLabel"));
    // A changed copy of the label's own font, so the family stays that of the application.
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSize(16);
    title->setFont(titleFont);
    top->addWidget(title, 1, Qt::AlignVCenter);
    layout->addLayout(top);

    const char* lines[] = {
        "Simple and strong enciphering program.",
        "Opensource stream cipher and PRNG is used",
        "IT's name is ZORVEK. It's free",
        "This encryptor - very useful, fast and simple to use application.  ",
        "You can encrypt folder with just one click of mouse  and file has it's original name",
        "Just enter password (5-256 chars) select folder and click cipher or decipher...",
        "File name is used in for salt in IV generation, so don't rename file before deciphering",
        "This tool uses opensource ZORVEK stream cipher as core algorithm ",
        "Also Mordax block cipher is used to implement some hashing",
        "But only little, in IV generation routine for security reasons",
    };
    for (const char* line : lines) {
        auto* label = new QLabel(QString::fromLatin1(line), TabSheet2);
        // Without wrapping, the longest line would set the page's minimum width.
        label->setWordWrap(true);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        layout->addWidget(label);
    }
    layout->addStretch();
    auto* bevel = new QFrame(TabSheet2);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);
    layout->addSpacing(24);
    PageControl1->addTab(TabSheet2, QStringLiteral("About"));
}

// The panels must exist before the window's feedback object is made, since it is given pointers to
// them. Their fixed widths keep the status text in place while the counts grow.
void TForm2::BuildStatusBar() {
    auto* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(QStringLiteral("0/0"), bar);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFixedWidth(60);
    StatusPanel1 = new QLabel(QStringLiteral("Waiting"), bar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setFixedWidth(200);
    bar->addWidget(StatusPanel0);
    bar->addWidget(StatusPanel1);
}

void TForm2::BuildToolBar1() {
    ToolBar1 = BottomToolBar("ToolBar1", TabSheet1);
    // Each action belongs to the toolbar and calls a member function of the window; its object
    // name lets findChild reach it.
    auto add = [this](const QString& caption, const char* name, void (TForm2::*handler)()) {
        QAction* action = ToolBar1->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    };
    add(QStringLiteral("Set password"), "ToolButton1", &TForm2::SetPass);
    add(QStringLiteral("Reset password"), "ToolButton2", &TForm2::ToolButton2Click);
    ToolBar1->addSeparator();
    add(QStringLiteral("Encipher"), "ToolButton3", &TForm2::ToolButton3Click);
    add(QStringLiteral("Decipher"), "ToolButton4", &TForm2::ToolButton4Click);
    ToolBar1->addSeparator();
    add(QStringLiteral("Check encipher"), "ToolButton7", &TForm2::ToolButton7Click);
    add(QStringLiteral("Check decipher"), "ToolButton8", &TForm2::ToolButton8Click);
    MakeCompact(ToolBar1);
}

}  // namespace quenzel::app
