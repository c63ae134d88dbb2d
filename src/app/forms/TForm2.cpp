#include "app/forms/TForm2.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QWindow>
#include <algorithm>

#include "app/StatusTexts.h"
#include "app/forms/AboutPage.h"
#include "app/forms/CommandDescriptions.h"
#include "app/forms/PageFocus.h"
#include "core/Translate.h"

namespace quenzel::app {

namespace {

constexpr int kClientWidth = 501;
constexpr int kClientHeight = 574;

}  // namespace

TForm2::TForm2(core::Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Quenzel"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The font is the application's (UseApplicationFont), shared with every dialog and box.

    // The pages sit in a scroll area: on a screen smaller than the window they
    // scroll, while the menu and the status bar stay in view.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBox1"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);  // a frame, not a control: the Tab chain passes it by
    PageControl1 = new QTabWidget(scroll);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    scroll->setWidget(PageControl1);
    setCentralWidget(scroll);
    EncryptionPage1 = new EncryptionPage(PageControl1);
    PageControl1->addTab(EncryptionPage1, QString::fromUtf8(core::Tr("Encryption")));
    SafePage1 = new SafePage(PageControl1);
    PageControl1->addTab(SafePage1, QString::fromUtf8(core::Tr("Password Safe")));
    TabSheet2 = BuildAboutPage(PageControl1);
    PageControl1->addTab(TabSheet2, QString::fromUtf8(core::Tr("About")));
    BuildStatusBar();
    BuildMenus();
    BuildToolBar1();
    ConnectTransforms();
    DescribeCommands(this);
    KeepFocusOnShownPage(PageControl1, scroll);
    setAcceptDrops(true);  // children that refuse a drop pass it up to the window

    feedback_ = std::make_unique<WindowFeedback>(
        WindowFeedback::Widgets{EncryptionPage1->Memo, StatusPanel0, StatusPanel1,
                                EncryptionPage1->ProgressBar1, EncryptionPage1->ProgressBar2});
    runner_ = std::make_unique<CommandRunner>(dialogs_, *this, *feedback_);
    ConnectSafePage();

    // Only a page the user chooses applies the menu rule; pages set from code do not.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TForm2::PageControl1Change);

    const int menuHeight = menuBar()->sizeHint().height();
    setFixedSize(kClientWidth, kClientHeight + menuHeight);
    designed_ = size();
    layout()->activate();
    // Below the room they have at the designed size, the pages scroll instead of shrinking.
    PageControl1->setMinimumSize(scroll->size());
    FitTo(screen()->availableGeometry().size());
    CenterOnScreen();
}

void TForm2::FitTo(const QSize& room) {
    // The frame is known only once the window manager has drawn one.
    const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
    const QSize inside = room - frame;
    QSize wanted = designed_;
    if (wanted.height() > inside.height()) {
        // Room for the pages' vertical scroll bar, so that no horizontal one is needed.
        wanted.rwidth() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    }
    setFixedSize(wanted.boundedTo(inside));
}

// Placed before its frame was known, the window may reach past the work area
// by the frame's height: moved back inside, it shows its status bar whole.
void TForm2::KeepOnScreen() {
    const QRect area = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    const int left = std::clamp(frame.left(), area.left(),
                                std::max(area.left(), area.right() + 1 - frame.width()));
    const int top = std::clamp(frame.top(), area.top(),
                               std::max(area.top(), area.bottom() + 1 - frame.height()));
    if (QPoint(left, top) != frame.topLeft()) {
        move(left, top);
    }
}

// The window manager's frame becomes known after the window is shown.
void TForm2::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isVisible()) {
        FitTo(screen()->availableGeometry().size());
        KeepOnScreen();
    }
}

TForm2::~TForm2() = default;

void TForm2::BuildStatusBar() {
    auto* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(QStringLiteral("0/0"), bar);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFixedWidth(60);
    StatusPanel0->setAccessibleDescription(
        QString::fromUtf8(core::Tr("Files handled of files found")));
    StatusPanel1 = new QLabel(QString::fromUtf8(core::Tr(kWaitingStatus)), bar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setFixedWidth(200);
    StatusPanel1->setAccessibleDescription(QString::fromUtf8(core::Tr("Status")));
    bar->addWidget(StatusPanel0);
    bar->addWidget(StatusPanel1);
}

// The work area, not the whole screen: a panel must not cover the title bar, and
// on a screen smaller than the window the title bar stays on it.
void TForm2::CenterOnScreen() {
    const QRect area = screen()->availableGeometry();
    const QRect placed = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), area);
    move(std::max(placed.left(), area.left()), std::max(placed.top(), area.top()));
}

void TForm2::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!screenWatched_) {
        screenWatched_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* now) {
            FitTo(now->availableGeometry().size());
            KeepOnScreen();
        });
    }
    FitTo(screen()->availableGeometry().size());
    KeepOnScreen();
    // Scrolling needs the view's real size, which it has only once shown.
    EncryptionPage1->ShowSelectedFolderInTree();
}

void TForm2::closeEvent(QCloseEvent* event) {
    if (runner_->Busy()) {
        runner_->CloseWhenStopped([this] { close(); });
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
    if (event->key() == Qt::Key_Escape && runner_->Working()) {
        runner_->AskToStop();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TForm2::AcceptDrop(QDropEvent* event) {
    const Qt::DropAction action =
        EncryptionPage::DropActionFor(event->mimeData(), event->possibleActions());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return false;
    }
    event->setDropAction(action);
    event->accept();
    return true;
}

void TForm2::dragEnterEvent(QDragEnterEvent* event) {
    AcceptDrop(event);
}

void TForm2::dragMoveEvent(QDragMoveEvent* event) {
    AcceptDrop(event);
}

void TForm2::dropEvent(QDropEvent* event) {
    if (AcceptDrop(event)) {
        EncryptionPage1->SelectDropped(event->mimeData());
    }
}

}  // namespace quenzel::app
