#pragma once

#include <QAction>
#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>

#include "app/ClipboardGuard.h"
#include "safe/SafeCommands.h"

namespace quenzel::app {

// The "Password Safe" page: the record list, the edit controls on the inner
// pages "Main" and "Additional", and the toolbar. The window binds the toolbar
// and the list to its handlers; the commands reach the controls through
// safe::RecordPage, whose texts are Windows-1251 bytes and whose notes carry
// CR LF between lines, while the page shows plain line breaks.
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

    // The selected record's field onto the clipboard, taken off again later.
    void CopyField(safe::SafeField field);
    ClipboardGuard& Clipboard() { return clipboard_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;  // Ctrl+Tab in a note

  signals:
    // A line was clicked or the selection moved with the keyboard.
    void RecordChosen();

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

  private:
    QHBoxLayout* BuildPageButtons();
    void BindPageButtons();
    QPlainTextEdit* Note(const char* name, QWidget* parent);
    void BuildMainPage();
    void BuildAdditionalPage();
    void BuildToolBar2();
    void BuildCopyActions();
    // The control's text as code-page bytes (notes with CR LF); nullopt when a
    // character does not fit.
    std::optional<std::string> ControlBytes(safe::SafeField field) const;

    ClipboardGuard clipboard_;
    QButtonGroup* pageButtons_ = nullptr;  // flat buttons choosing PageControl2's page
    // The last value SetCreated gave the picker, and what the picker made of it.
    QDateTime shownDateTime_;
    double shownCreated_ = 0;
};

}  // namespace quenzel::app
