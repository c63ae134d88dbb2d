#pragma once

#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QToolBar>
#include <QTreeView>
#include <QWidget>
#include <string>

namespace quenzel::app {

// The "Encryption" page: the drive box, the folder tree and its file list, the
// selected folder's label, the two progress bars, the log and the toolbar (the
// window puts its commands on it). It keeps the selected folder, shown in the
// tree as the models load.
class EncryptionPage : public QWidget {
    Q_OBJECT

  public:
    explicit EncryptionPage(QWidget* parent = nullptr);

    // The folder the folder commands work on, as the file system spells it.
    std::string SelectedFolder() const;
    void SelectFolder(const QString& folder);
    // Expands the tree to the selected folder and scrolls it into view, again
    // as the tree loads, until the user takes the tree in hand.
    void ShowSelectedFolderInTree();

    // A folder or a file dropped from a file manager is selected, nothing more.
    // The action a drop of data is taken with: one that leaves the source's items
    // where they are, or IgnoreAction when data holds nothing to select.
    static Qt::DropAction DropActionFor(const QMimeData* data, Qt::DropActions possible);
    void SelectDropped(const QMimeData* data);

  public:
    QComboBox* DriveComboBox1 = nullptr;
    QTreeView* DirectoryListBox = nullptr;
    QListView* FileListBox = nullptr;
    QLabel* Label1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QToolBar* ToolBar1 = nullptr;

  private:
    void BuildLists();
    void BuildProgressAndLog();
    void ConnectSelection();
    void UpdateFolderLabel();
    void ScrollToSelectedFolder();
    void SelectDroppedFile();

    QFileSystemModel* folderModel_ = nullptr;
    QFileSystemModel* fileModel_ = nullptr;
    QString selectedFolder_;
    bool scrollPending_ = false;
    QString droppedFile_;  // waits for its folder to load into the file list
};

}  // namespace quenzel::app
