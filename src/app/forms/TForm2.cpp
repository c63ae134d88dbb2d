#include "app/forms/TForm2.h"

#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/MountWatcher.h"
#include "app/TextBridge.h"
#include "platform/RemovableDrives.h"

namespace quenzel::app {

namespace {

constexpr int kClientWidth = 501;
constexpr int kClientHeight = 574;

}  // namespace

TForm2::TForm2(core::Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), guard_(dialogs) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Quenzel"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The font is the application's (UseApplicationFont), shared with every dialog and box.

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(PageControl1);
    BuildEncryptionPage();
    BuildSafePage();
    BuildAboutPage();
    BuildStatusBar();
    BuildMenus();
    setAcceptDrops(true);  // children that refuse a drop pass it up to the window

    feedback_ = std::make_unique<WindowFeedback>(WindowFeedback::Widgets{
        this, Memo, StatusPanel0, StatusPanel1, ProgressBar1, ProgressBar2});
    offThread_ = std::make_unique<OffThreadRunner>(*this, *feedback_);
    guard_.SetAfterCommand([this] {
        if (std::exchange(closeWhenStopped_, false)) {
            QTimer::singleShot(0, this, [this] { close(); });
        }
    });

    driveSource_ = [] { return platform::RemovableDriveRoots(); };
    connect(new MountWatcher(this), &MountWatcher::Changed, this, &TForm2::RebuildDriveMenus);

    // Only a page the user chooses applies the menu rule; pages set from code do not.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm2::PageControl1Change);

    const int menuHeight = menuBar()->sizeHint().height();
    setFixedSize(kClientWidth, kClientHeight + menuHeight);
    CenterOnScreen();
}

TForm2::~TForm2() = default;

std::string TForm2::SelectedFolder() const {
    return ToFileBytes(selectedFolder_);
}

void TForm2::SelectFolder(const QString& folder) {
    selectedFolder_ = QDir::cleanPath(folder);
    ShowSelectedFolderInTree();
    FileListBox->setRootIndex(fileModel_->setRootPath(selectedFolder_));
    UpdateFolderLabel();
}

// The model lists folders as they load and the view lays rows out later still,
// so the scroll is repeated whenever the tree's extent changes, until the user
// takes the tree in hand.
void TForm2::ShowSelectedFolderInTree() {
    const QModelIndex index = folderModel_->index(selectedFolder_);
    if (!index.isValid()) {
        return;
    }
    if (DirectoryListBox->currentIndex() != index) {
        DirectoryListBox->setCurrentIndex(index);
    }
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
        DirectoryListBox->expand(parent);
    }
    scrollPending_ = true;
    ScrollToSelectedFolder();
}

void TForm2::ScrollToSelectedFolder() {
    if (!scrollPending_) {
        return;
    }
    // Deferred: the view finishes its own layout after it announces a new extent.
    QTimer::singleShot(0, this, [this] {
        if (scrollPending_) {
            DirectoryListBox->scrollTo(DirectoryListBox->currentIndex(),
                                       QAbstractItemView::PositionAtCenter);
        }
    });
}

// The work area, not the whole screen: a panel must not cover the title bar, and
// on a screen smaller than the window the title bar stays on it.
void TForm2::CenterOnScreen() {
    const QRect area = screen()->availableGeometry();
    const QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), area);
    move(std::max(placed.left(), area.left()), std::max(placed.top(), area.top()));
}

void TForm2::UpdateFolderLabel() {
    const QFontMetrics metrics(Label1->font());
    Label1->setText(metrics.elidedText(selectedFolder_, Qt::ElideMiddle, Label1->width() - 8));
    Label1->setToolTip(selectedFolder_);
}

void TForm2::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Scrolling needs the view's real size, which it has only once shown.
    ShowSelectedFolderInTree();
}

void TForm2::closeEvent(QCloseEvent* event) {
    if (guard_.Busy()) {
        if (!offThread_->Running()) {
            guard_.RefuseWhileBusy();  // a dialog of the command is open
        } else if (AskToStop()) {
            closeWhenStopped_ = true;  // closes once the files in flight are done
        }
        event->ignore();
        return;
    }
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && offThread_->Running()) {
        AskToStop();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TForm2::AskToStop() {
    if (!dialogs_.Confirm(kStopQuestion) || !offThread_->Running()) {
        return false;
    }
    offThread_->RequestStop();
    return true;
}

void TForm2::RunOffUiThread(const std::function<void(core::Feedback& out)>& work) {
    offThread_->Run(work);
}

}  // namespace quenzel::app
