#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "app/CommandRunner.h"
#include "app/WindowFeedback.h"
#include "app/forms/DriveMenus.h"
#include "app/forms/EncryptionPage.h"
#include "app/forms/SafePage.h"
#include "core/Dialogs.h"
#include "encipher/Operation.h"
#include "key/Key.h"
#include "safe/SafeCommands.h"

namespace quenzel::app {

// The main window: three pages, the main menu, the status bar and the commands'
// handlers. One QAction per command, shared by the menu and the page toolbars;
// the commands run through the command runner.
class TForm2 : public QMainWindow {
    Q_OBJECT

  public:
    explicit TForm2(core::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm2() override;

    core::Feedback& Feedback() { return *feedback_; }
    core::Dialogs& Dialogs() { return dialogs_; }
    CommandRunner& Runner() { return *runner_; }
    // The key of the password set in this window; empty until one is set.
    std::optional<key::Key>& PasswordKey() { return key_; }
    std::string SelectedFolder() const { return EncryptionPage1->SelectedFolder(); }
    void SelectFolder(const QString& folder) { EncryptionPage1->SelectFolder(folder); }

    // The start-up sequence, run before the window is first shown: seeds, drive
    // menus, folders, first pages, then the command line's key file, the files
    // an interrupted transform left (restored under the key file's password) and
    // the command line's action.
    void FormCreate(const CommandLine& commandLine);
    // Asked when the window closes, before the random source is freed; the
    // password safe's question unless replaced. False keeps the window open.
    void SetExitQuestion(std::function<bool()> question) { exitQuestion_ = std::move(question); }
    // Keeps the fixed window within room (a screen's work area): at its designed
    // size where that fits, else smaller, the pages then scrolling.
    void FitTo(const QSize& room);

  public slots:
    void PageControl1Change();  // the menu rule for the active page
    void About1Click();
    void Exit1Click();
    void SetPass();
    void Generaterandom1Click();
    void ToolButton2Click();  // reset password
    void Erasedirectory1Click();
    void Wipefile1Click();

  protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // A drop anywhere in the window selects what the Encryption page can show.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // Escape: stop the running command

  private:
    bool RunPasswordDialog();  // SetPass without the one-command guard; true: a password was set
    void RunCommand(const std::function<void()>& command);
    // What a transform command works on; the drive items name their folder.
    enum class Target { SelectedFolder, PickedFile };
    void RunTransform(encipher::Operation operation, Target target);
    void RunFolder(encipher::Operation operation, const std::string& folder);
    void ConnectTransforms();
    bool FormClose();  // false: the exit question kept the program running
    bool AcceptDrop(QDropEvent* event);
    void ConnectSafePage();
    void ShowClipboardWaits();
    void BuildStatusBar();
    void BuildMenus();
    void BuildToolBar1();
    QAction* AddItem(QMenu* menu, const char* caption, const char* name,
                     void (TForm2::*handler)() = nullptr);
    void CenterOnScreen();
    void KeepOnScreen();

  public:
    // Controls, named as the rest of the program and the tests know them.
    QTabWidget* PageControl1 = nullptr;
    EncryptionPage* EncryptionPage1 = nullptr;  // "Encryption"
    SafePage* SafePage1 = nullptr;              // "Password Safe"
    QWidget* TabSheet2 = nullptr;               // "About"
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QMenu* MenuFile = nullptr;
    QMenu* MenuPassword = nullptr;
    QMenu* MenuCiphering = nullptr;
    QMenu* MenuSafeDelete = nullptr;
    QMenu* MenuCheckout = nullptr;
    QMenu* MenuPasswordSafe = nullptr;
    QMenu* MenuHelp = nullptr;
    DriveMenus* DriveMenus1 = nullptr;  // "Pen drives and USB disks"

  private:
    core::Dialogs& dialogs_;
    // Commands take a copy of it when they start, on this thread: a worker never
    // reads it.
    std::optional<key::Key> key_;
    std::unique_ptr<WindowFeedback> feedback_;
    std::unique_ptr<CommandRunner> runner_;
    std::function<bool()> exitQuestion_;
    QSize designed_;  // the window's size on a screen large enough
    bool screenWatched_ = false;
};

}  // namespace quenzel::app
