#pragma once

#include <QAction>
#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>

#include "app/ClipboardGuard.h"
#include "app/StrengthBar.h"
#include "app/forms/HealthReportDialog.h"
#include "safe/SafeCommands.h"

namespace quenzel::app {

class CommandRunner;

// What the page's commands need from the window: its runner (one command at a
// time), its boxes, log and status, and its key with the password dialog.
struct SafePageHost {
    CommandRunner& runner;
    core::Dialogs& dialogs;
    core::Feedback& feedback;
    std::optional<key::Key>& key;
    std::function<void()> setPass;
};

// The "Password Safe" page: the record list, the edit controls on the inner
// pages "Main" and "Additional", the toolbar, the safe while it is open, and
// the safe's commands: one QAction each, shared by the toolbar and the menu the
// window builds, run on the window's runner once Attach has been called. The
// commands reach the controls through safe::RecordPage, whose texts are
// Windows-1251 bytes and whose notes carry CR LF between lines, while the page
// shows plain line breaks.
class SafePage : public QWidget, public safe::RecordPage {
    Q_OBJECT

  public:
    explicit SafePage(QWidget* parent = nullptr);

    std::string Text(safe::SafeField field) const override;
    void SetText(safe::SafeField field, const std::string& text) override;
    double Created() const override;
    void SetCreated(double created) override;
    void SetList(const std::vector<std::string>& titles) override;
    std::optional<std::string> SelectedTitle() const override;
    std::optional<safe::SafeField> UnencodableField() const override;

    void Attach(SafePageHost host);
    // Asked when the program ends, on the runner: an open safe may be saved and
    // closed. True when the program may end (see safe::ExitQuestion).
    bool ExitQuestion();

    // The selected record's field onto the clipboard, taken off again later.
    void CopyField(safe::SafeField field);
    // The page's safe: there while it is open.
    std::optional<safe::Safe>& HeldSafe() { return safe_; }
    ClipboardGuard& Clipboard() { return clipboard_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;  // Ctrl+Tab in a note

  signals:
    // A line was clicked or the selection moved with the keyboard.
    void RecordChosen();
    // The open safe's records came to differ from the container, or stopped to.
    void UnsavedChanged(bool unsaved);

  public:
    QTabWidget* PageControl2 = nullptr;
    QListWidget* ListBox = nullptr;
    QLineEdit* Edit[12] = {};  // Edit[1] .. Edit[11]
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QDateTimeEdit* DateTimePicker1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QAction* ToolButton9 = nullptr;   // "Open safe"
    QAction* ToolButton11 = nullptr;  // "Close safe"
    QAction* ToolButton12 = nullptr;  // "Add record"
    QAction* ToolButton13 = nullptr;  // "Delete record"
    QAction* ToolButton14 = nullptr;  // "Change record"
    QAction* ToolButton15 = nullptr;  // "New password"
    QAction* CopyPassword1 = nullptr;
    QAction* CopyLogin1 = nullptr;
    // For the window's "Password Safe" menu.
    QAction* Packsafe1 = nullptr;
    QAction* DeleteContainer1 = nullptr;
    QAction* ImportCsv1 = nullptr;
    QAction* ExportCsv1 = nullptr;
    QAction* HealthReport1 = nullptr;
    // Beside the record's password, following it as it is typed or shown.
    StrengthBar* StrengthBar3 = nullptr;
    // The health report while it is shown.
    QPointer<HealthReportDialog> HealthReport;

  private:
    QHBoxLayout* BuildPageButtons();
    void BindPageButtons();
    QPlainTextEdit* Note(const char* name, QWidget* parent);
    void BuildMainPage();
    void BuildAdditionalPage();
    void BuildToolBar2();
    void BuildCopyActions();
    void BuildMenuActions();
    void BindCommands();
    void RunCommand(const std::function<void(const safe::SafeCommandContext&)>& command);
    void ShowHealthReport(const safe::SafeCommandContext& context);
    // The list's line of the record: the twin-th with that title.
    void SelectRecord(const QByteArray& title, int twin);
    void ShowPage();
    safe::SafeCommandContext Context();
    // The actions that need an open safe follow it.
    void UpdateActions();
    // The control's text as code-page bytes (notes with CR LF); nullopt when a
    // character does not fit.
    std::optional<std::string> ControlBytes(safe::SafeField field) const;

    std::optional<SafePageHost> host_;
    std::optional<safe::Safe> safe_;
    ClipboardGuard clipboard_;
    bool unsaved_ = false;                 // as last told by UnsavedChanged
    QButtonGroup* pageButtons_ = nullptr;  // flat buttons choosing PageControl2's page
    // The last value SetCreated gave the picker, and what the picker made of it.
    QDateTime shownDateTime_;
    double shownCreated_ = 0;
};

}  // namespace quenzel::app
