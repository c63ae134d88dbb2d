#pragma once

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandGuard.h"
#include "app/CommandLine.h"
#include "app/OffThreadRunner.h"
#include "app/WindowFeedback.h"
#include "app/forms/SafePage.h"
#include "core/Dialogs.h"
#include "encipher/FolderCommands.h"
#include "encipher/SingleFileCommands.h"
#include "key/Key.h"
#include "safe/SafeCommands.h"

namespace quenzel::app {

// The main window: three pages, the main menu, two toolbars, the log, two
// progress bars and the status bar. Commands arrive through the handlers below.
class TForm2 : public QMainWindow {
    Q_OBJECT

  public:
    explicit TForm2(core::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm2() override;

    core::Feedback& Feedback() { return *feedback_; }
    core::Dialogs& Dialogs() { return dialogs_; }
    CommandGuard& Guard() { return guard_; }
    // The key of the password set in this window; empty until one is set.
    std::optional<key::Key>& PasswordKey() { return key_; }
    // The folder the folder commands work on, as the file system spells it.
    std::string SelectedFolder() const;
    void SelectFolder(const QString& folder);

    // The start-up sequence, run before the window is first shown: seeds, drive
    // menus, folders, first pages, then the command line's key file, the files
    // an interrupted transform left (restored under the key file's password) and
    // the command line's action.
    void FormCreate(const CommandLine& commandLine);
    // Asked when the window closes, before the random source is freed; the
    // password safe's question unless replaced. False keeps the window open.
    void SetExitQuestion(std::function<bool()> question) { exitQuestion_ = std::move(question); }

    // Refills the drive submenus from the drive source (the removable drives).
    void RebuildDriveMenus();
    using DriveSource = std::function<std::vector<std::string>()>;
    void SetDriveSource(DriveSource source) { driveSource_ = std::move(source); }

  public slots:
    void PageControl1Change();  // the menu rule for the active page
    void About1Click();
    void Exit1Click();
    void SetPass();
    void Generaterandom1Click();
    void ToolButton2Click();  // reset password
    void ToolButton3Click();  // encipher selected
    void ToolButton4Click();  // decipher selected
    void ToolButton7Click();  // check encipher
    void ToolButton8Click();  // check decipher
    void Encipherfile1Click();
    void Decipherfile1Click();
    void CheckFile1Click();
    void Checkdecipherfile1Click();
    void EncipherDriveClick(const std::string& root);
    void Erasedirectory1Click();
    void Wipefile1Click();
    void DecipherDriveClick(const std::string& root);
    // The password safe's commands (safe/SafeCommands.h).
    void ToolButton9Click();   // open safe
    void ToolButton11Click();  // save and close
    void ToolButton12Click();  // add record
    void ToolButton13Click();  // delete record
    void ToolButton14Click();  // change record
    void ToolButton15Click();  // new password
    void Packsafe1Click();
    void DeleteContainer1Click();
    void ImportCsv1Click();
    void ExportCsv1Click();
    void ListBoxClick();

  protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose
    void showEvent(QShowEvent* event) override;
    // A folder or a file dropped from a file manager is selected, nothing more.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // Escape: stop the running command

  private:
    void RunPasswordDialog();  // SetPass without the one-command guard
    // Runs work off the UI thread, the window alive meanwhile; what it reports is shown in order.
    void RunOffUiThread(const std::function<void(core::Feedback& out)>& work);
    // While work runs off the UI thread: asks whether to stop it and, on Yes, asks it to.
    bool AskToStop();
    void RunSingleFile(const encipher::SingleFileCommand& command);
    void RunFolder(const encipher::FolderCommand& command, const std::string& folder);
    void RunStartUpAction(const CommandLine& commandLine);
    // Interrupted transforms (encipher/Recovery.h): the start-up's account of
    // them, and the restoring of those of the password just set.
    void TellInterruptedFiles();
    void RestoreInterruptedFiles();
    bool FormClose();  // false: the exit question kept the program running
    void BuildEncryptionPage();
    void BuildSafePage();
    void ShowClipboardWaits();
    void RunSafe(void (*command)(const safe::SafeCommandContext&));
    safe::SafeCommandContext SafeContext();
    void BuildAboutPage();
    void BuildStatusBar();
    void BuildMenus();
    void BuildToolBar1();
    QAction* AddItem(QMenu* menu, const QString& caption, const char* name,
                     void (TForm2::*handler)() = nullptr);
    void CenterOnScreen();
    void UpdateFolderLabel();
    void ShowSelectedFolderInTree();
    void ScrollToSelectedFolder();
    void SelectDroppedFile();

  public:
    // Controls, named as the rest of the program and the tests know them.
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;  // "Encryption"
    QWidget* TabSheet3 = nullptr;  // "Password Safe"
    QWidget* TabSheet2 = nullptr;  // "About"
    QComboBox* DriveComboBox1 = nullptr;
    QTreeView* DirectoryListBox = nullptr;
    QListView* FileListBox = nullptr;
    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QToolBar* ToolBar1 = nullptr;
    SafePage* SafePage1 = nullptr;  // the "Password Safe" page and its controls
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QMenu* MenuFile = nullptr;
    QMenu* MenuPassword = nullptr;
    QMenu* MenuCiphering = nullptr;
    QMenu* MenuSafeDelete = nullptr;
    QMenu* MenuCheckout = nullptr;
    QMenu* MenuPasswordSafe = nullptr;
    QMenu* MenuHelp = nullptr;
    QMenu* pens = nullptr;
    QMenu* pense = nullptr;
    QMenu* pensd = nullptr;

  private:
    core::Dialogs& dialogs_;
    CommandGuard guard_;
    // Commands take a copy of it when they start, on this thread: a worker never
    // reads it.
    std::optional<key::Key> key_;
    std::unique_ptr<WindowFeedback> feedback_;
    std::unique_ptr<OffThreadRunner> offThread_;
    bool closeWhenStopped_ = false;
    QFileSystemModel* folderModel_ = nullptr;
    QFileSystemModel* fileModel_ = nullptr;
    QString selectedFolder_;
    bool scrollPending_ = false;
    QString droppedFile_;  // waits for its folder to load into the file list
    DriveSource driveSource_;
    std::function<bool()> exitQuestion_;
};

}  // namespace quenzel::app
