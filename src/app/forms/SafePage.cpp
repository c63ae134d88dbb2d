#include "app/forms/SafePage.h"

#include <QButtonGroup>
#include <QByteArray>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/CommandRunner.h"
#include "app/StatusTexts.h"
#include "app/TextBridge.h"
#include "app/forms/ExposedRole.h"
#include "app/forms/FocusRing.h"
#include "app/forms/ListKeys.h"
#include "app/forms/PageFocus.h"
#include "app/forms/PageToolBar.h"
#include "app/forms/PasswordToggle.h"
#include "core/ScopeExit.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "core/Translate.h"
#include "safe/CreatedTime.h"
#include "safe/CsvCommands.h"
#include "safe/SafeHealth.h"

namespace quenzel::app {

namespace {

using safe::SafeField;

constexpr int kTitleRole = Qt::UserRole;  // the title's own bytes, the key to its record
constexpr qint64 kMillisecondsPerDay = 86400000;
// A record created longer ago than this is reported as old, as by `quenzel-cli safe health`.
constexpr int kHealthOlderThanDays = 365;

// The inner pages, in their order.
// Translators: the safe page's two inner pages, chosen with flat buttons.
const char* const kPageTitles[] = {core::TrLater("Main"), core::TrLater("Additional")};
const char* const kPageDescriptions[] = {
    core::TrLater("Title, login, password and notes"),
    core::TrLater("Link, mail, phone, question and answer, dates")};

const QDate& CreatedEpoch() {
    static const QDate epoch(1899, 12, 30);
    return epoch;
}

// The edit control of a short text: Edit1..Edit3 for the first three fields,
// Edit4..Edit11 for those behind the two notes; 0 for a note.
int EditNumber(SafeField field) {
    const int index = static_cast<int>(field);
    if (index <= static_cast<int>(SafeField::Password)) {
        return index + 1;
    }
    if (index >= static_cast<int>(SafeField::Link)) {
        return index - 1;
    }
    return 0;
}

// The note's bytes with CR LF between lines. From the raw text (toPlainText
// would turn no-break spaces into spaces), converted as it is read, so that no
// edited copy of the note is left behind; the raw copy itself is zeroed.
std::optional<std::string> NoteBytes(const QPlainTextEdit* memo) {
    QString raw = memo->document()->toRawText();
    std::string out;
    out.reserve(static_cast<size_t>(raw.size()) * 2);
    bool fits = true;
    for (const QChar ch : raw) {
        if (ch == QLatin1Char('\n') || ch == QChar::ParagraphSeparator ||
            ch == QChar::LineSeparator) {
            out += "\r\n";
            continue;
        }
        const auto byte = ch.isSurrogate() ? std::nullopt : core::UnicodeToCp1251(ch.unicode());
        if (!byte) {
            fits = false;
            break;
        }
        out += static_cast<char>(*byte);
    }
    SecureZeroQString(raw);
    if (!fits) {
        core::SecureZero(out.data(), out.size());
        return std::nullopt;
    }
    return out;
}

QString ShownNote(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The caption names its box for a screen reader.
QLabel* Caption(const char* text, QWidget* box) {
    auto* label = new QLabel(QString::fromUtf8(text), box->parentWidget());
    label->setBuddy(box);
    return label;
}

}  // namespace

SafePage::SafePage(QWidget* parent) : QWidget(parent), clipboard_(this) {
    setObjectName(QStringLiteral("TabSheet3"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    // The buttons first, so that they come first in the tab order too.
    layout->addLayout(BuildPageButtons());
    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->setDocumentMode(true);
    layout->addWidget(PageControl2, 1);
    BuildMainPage();
    BuildAdditionalPage();
    BindPageButtons();
    BuildToolBar2();
    layout->addWidget(ToolBar2);
    BuildCopyActions();
    BuildMenuActions();
}

// The inner pages are chosen with a row of flat buttons, the one of the shown
// page held down, in place of the page control's tabs.
QHBoxLayout* SafePage::BuildPageButtons() {
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    pageButtons_ = new QButtonGroup(this);
    pageButtons_->setExclusive(true);
    int index = 0;
    for (const char* title : kPageTitles) {
        auto* button = new QToolButton(this);
        ExposeAs(button, QAccessible::PageTab);  // before its first change makes it known
        button->setObjectName(QStringLiteral("PageButton%1").arg(index));
        button->setText(QString::fromUtf8(core::Tr(title)));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setAccessibleDescription(QString::fromUtf8(core::Tr(kPageDescriptions[index])));
        pageButtons_->addButton(button, index++);
        row->addWidget(button);
    }
    row->addStretch();
    return row;
}

void SafePage::BindPageButtons() {
    PageControl2->tabBar()->hide();
    // Its focus would go to the hidden tabs and stay stuck on the button before.
    PageControl2->setFocusPolicy(Qt::NoFocus);
    PageControl2->tabBar()->setFocusPolicy(Qt::NoFocus);
    connect(pageButtons_, &QButtonGroup::idClicked, PageControl2, &QTabWidget::setCurrentIndex);
    auto pressShown = [this](int index) {
        if (QAbstractButton* button = pageButtons_->button(index)) {
            button->setChecked(true);
        }
    };
    connect(PageControl2, &QTabWidget::currentChanged, this, pressShown);
    pressShown(PageControl2->currentIndex());
}

void SafePage::BuildMainPage() {
    auto edit = [this](int n, QWidget* parent) {
        Edit[n] = new QLineEdit(parent);
        Edit[n]->setObjectName(QStringLiteral("Edit%1").arg(n));
        return Edit[n];
    };
    auto* main = new QWidget(PageControl2);
    main->setObjectName(QStringLiteral("TabSheet4"));
    auto* grid = new QGridLayout(main);
    ListBox = new QListWidget(main);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    // Lists take no name from a caption.
    ListBox->setAccessibleName(QString::fromUtf8(core::Tr("Accounts")));
    ShowFocusRing(ListBox);
    SelectCurrentLineOnArrows(ListBox);
    grid->addWidget(Caption(core::Tr("Select account:"), ListBox), 0, 0);
    // The commands give the lines in order (safe::SortedTitles): Qt's own sorting
    // would split upper and lower case.
    ListBox->setSortingEnabled(false);
    ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->addWidget(ListBox, 1, 0, 9, 1);
    grid->addWidget(Caption(core::Tr("Title:"), edit(1, main)), 0, 1);
    grid->addWidget(Edit[1], 1, 1);
    grid->addWidget(Caption(core::Tr("Login:"), edit(2, main)), 2, 1);
    grid->addWidget(Edit[2], 3, 1);
    grid->addWidget(Caption(core::Tr("Password:"), edit(3, main)), 4, 1);
    grid->addLayout(MaskedWithShowToggle(Edit[3]), 5, 1);
    StrengthBar3 = new StrengthBar(main);
    StrengthBar3->setObjectName(QStringLiteral("StrengthBar3"));
    StrengthBar3->setMaximumWidth(160);
    grid->addWidget(StrengthBar3, 4, 1, Qt::AlignRight | Qt::AlignVCenter);
    connect(Edit[3], &QLineEdit::textChanged, StrengthBar3, &StrengthBar::ShowFor);
    Memo1 = Note("Memo1", main);
    grid->addWidget(Caption(core::Tr("Other information:"), Memo1), 6, 1);
    grid->addWidget(Memo1, 7, 1);
    Memo2 = Note("Memo2", main);
    grid->addWidget(Caption(core::Tr("Description:"), Memo2), 8, 1);
    grid->addWidget(Memo2, 9, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    PageControl2->addTab(main, QString::fromUtf8(core::Tr(kPageTitles[0])));

    connect(ListBox, &QListWidget::itemClicked, this, &SafePage::RecordChosen);
    connect(ListBox, &QListWidget::itemSelectionChanged, this, &SafePage::RecordChosen);
}

// Tab moves on, as in the one-line entries; a tab character, which a note may
// well hold, is typed with Ctrl+Tab.
QPlainTextEdit* SafePage::Note(const char* name, QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setTabChangesFocus(true);
    memo->installEventFilter(this);
    return memo;
}

bool SafePage::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == Memo1 || watched == Memo2) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            static_cast<QPlainTextEdit*>(watched)->insertPlainText(QStringLiteral("\t"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SafePage::BuildAdditionalPage() {
    auto* additional = new QWidget(PageControl2);
    additional->setObjectName(QStringLiteral("TabSheet5"));
    auto* form = new QGridLayout(additional);
    const char* captions[] = {core::TrLater("Link to page:"), core::TrLater("E-Mail:"),
                              core::TrLater("Phone:"),        core::TrLater("Secret question:"),
                              core::TrLater("Answer:"),       core::TrLater("Creator:"),
                              core::TrLater("Subject:"),      core::TrLater("Replacement:")};
    int row = 0;
    for (int n = 4; n <= 11; ++n, ++row) {
        Edit[n] = new QLineEdit(additional);
        Edit[n]->setObjectName(QStringLiteral("Edit%1").arg(n));
        form->addWidget(Caption(core::Tr(captions[n - 4]), Edit[n]), row, 0);
        form->addWidget(Edit[n], row, 1);
    }
    DateTimePicker1 = new QDateTimeEdit(additional);
    form->addWidget(Caption(core::Tr("Created:"), DateTimePicker1), row, 0);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    LetCtrlTabChangePages(DateTimePicker1);
    DateTimePicker1->setDisplayFormat(QStringLiteral("MM.dd.yyyy HH:mm"));
    // The stored value is a wall-clock time with no zone: shown and read back in
    // UTC, which has no daylight-saving gap to move it.
    DateTimePicker1->setTimeSpec(Qt::UTC);
    DateTimePicker1->setMinimumDate(QDate(100, 1, 1));
    SetCreated(0);
    form->addWidget(DateTimePicker1, row, 1);
    form->setRowStretch(row + 1, 1);
    PageControl2->addTab(additional, QString::fromUtf8(core::Tr(kPageTitles[1])));
}

void SafePage::BuildToolBar2() {
    ToolBar2 = BottomToolBar("ToolBar2", this);
    ToolBar2->setAccessibleName(QString::fromUtf8(core::Tr("Safe commands")));
    auto add = [this](const char* caption, const char* name) {
        QAction* action = ToolBar2->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    // Translators: toolbar buttons; the toolbar has little room.
    ToolButton9 = add(core::Tr("Open safe"), "ToolButton9");
    QAction* gap = add("", "ToolButton10");  // a narrow button without caption or action
    ToolButton11 = add(core::Tr("Close safe"), "ToolButton11");
    ToolButton12 = add(core::Tr("Add record"), "ToolButton12");
    ToolBar2->addSeparator();
    ToolButton13 = add(core::Tr("Delete record"), "ToolButton13");
    ToolBar2->addSeparator();
    ToolButton14 = add(core::Tr("Change record"), "ToolButton14");
    ToolBar2->addSeparator();
    ToolButton15 = add(core::Tr("New password"), "ToolButton15");
    MakeCompact(ToolBar2);
    // It does nothing: a screen reader passes it by as the gap it is.
    ExposeAs(qobject_cast<QToolButton*>(ToolBar2->widgetForAction(gap)), QAccessible::Separator);
}

// Only while the list has the focus: Ctrl+C in an edit control still copies its text.
void SafePage::BuildCopyActions() {
    auto add = [this](const char* caption, const char* name, QKeySequence keys, SafeField field) {
        auto* action = new QAction(QString::fromUtf8(caption), ListBox);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, [this, field] { CopyField(field); });
        ListBox->addAction(action);
        return action;
    };
    // Translators: the record list's context menu.
    CopyPassword1 = add(core::Tr("Copy &password"), "CopyPassword1",
                        QKeySequence(Qt::CTRL | Qt::Key_C), SafeField::Password);
    CopyLogin1 = add(core::Tr("Copy &login"), "CopyLogin1", QKeySequence(Qt::CTRL | Qt::Key_B),
                     SafeField::Login);
    ListBox->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void SafePage::BuildMenuActions() {
    auto add = [this](const char* caption, const char* name) {
        auto* action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    // Translators: entries of the Password Safe menu, with "Open safe" and "Save and close".
    Packsafe1 = add(core::Tr("&Pack safe"), "Packsafe1");
    // Translators: deletes the password safe's file.
    DeleteContainer1 = add(core::Tr("&DeleteContainer"), "DeleteContainer1");
    ImportCsv1 = add(core::Tr("&Import..."), "ImportCsv1");
    ExportCsv1 = add(core::Tr("&Export..."), "ExportCsv1");
    HealthReport1 = add(core::Tr("&Health report..."), "HealthReport1");
    UpdateActions();
}

void SafePage::Attach(SafePageHost host) {
    host_.emplace(std::move(host));
    BindCommands();
}

void SafePage::BindCommands() {
    using Command = std::function<void(const safe::SafeCommandContext&)>;
    const std::pair<QAction*, Command> commands[] = {
        {ToolButton9, &safe::OpenSafeCommand},
        {ToolButton11, &safe::SaveAndCloseCommand},
        {ToolButton12, &safe::AddRecordCommand},
        {ToolButton13, &safe::DeleteRecordCommand},
        {ToolButton14, &safe::ChangeRecordCommand},
        {ToolButton15, &safe::NewPasswordCommand},
        {Packsafe1, &safe::PackSafeCommand},
        {DeleteContainer1, &safe::DeleteContainerCommand},
        {ImportCsv1, &safe::ImportCsvCommand},
        {ExportCsv1, &safe::ExportCsvCommand},
        {HealthReport1, [this](const auto& context) { ShowHealthReport(context); }},
    };
    for (const auto& [action, command] : commands) {
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    }
    connect(this, &SafePage::RecordChosen, this, [this] { RunCommand(&safe::ShowRecordCommand); });
}

safe::SafeCommandContext SafePage::Context() {
    return {host_->dialogs, host_->feedback, *this, host_->key, safe_, host_->setPass};
}

void SafePage::RunCommand(const std::function<void(const safe::SafeCommandContext&)>& command) {
    host_->runner.RunCommand([this, command] {
        const core::ScopeExit update([this] {
            UpdateActions();
            // Said again after each command, which began by emptying the panel;
            // what a command that saved wrote there stays.
            if (unsaved_) {
                host_->feedback.SetStatusText(core::Tr(kUnsavedStatus));
            }
        });
        command(Context());
    });
}

void SafePage::UpdateActions() {
    ImportCsv1->setEnabled(safe_.has_value());
    ExportCsv1->setEnabled(safe_.has_value());
    HealthReport1->setEnabled(safe_.has_value());
    if (!safe_ && HealthReport) {
        HealthReport->close();  // its rows name records no longer shown
    }
    const bool unsaved = safe_ && safe_->Unsaved();
    if (unsaved != unsaved_) {
        unsaved_ = unsaved;
        emit UnsavedChanged(unsaved);
    }
}

void SafePage::ShowHealthReport(const safe::SafeCommandContext& context) {
    if (!context.safe) {
        context.dialogs.ShowNotice(core::Tr(safe::kNotOpenNotice), core::NoticeKind::Warning);
        return;
    }
    const auto& records = context.safe->Records();
    const auto report = safe::CheckHealth(records, safe::NowCreated(), kHealthOlderThanDays);
    if (HealthReport) {
        HealthReport->close();
    }
    HealthReport = new HealthReportDialog(report, records, kHealthOlderThanDays, this);
    HealthReport->setAttribute(Qt::WA_DeleteOnClose);
    connect(HealthReport, &HealthReportDialog::RecordPicked, this, &SafePage::SelectRecord);
    HealthReport->show();
}

// The report may be chosen from the menu while another of the window's pages shows.
void SafePage::ShowPage() {
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (auto* pages = qobject_cast<QTabWidget*>(above)) {
            pages->setCurrentWidget(this);
            return;
        }
    }
}

void SafePage::SelectRecord(const QByteArray& title, int twin) {
    for (int row = 0; row < ListBox->count(); ++row) {
        QListWidgetItem* item = ListBox->item(row);
        if (item->data(kTitleRole).toByteArray() == title && twin-- == 0) {
            ShowPage();
            PageControl2->setCurrentIndex(0);  // the list is on the first page
            ListBox->setCurrentItem(item);
            ListBox->scrollToItem(item);
            return;
        }
    }
}

bool SafePage::ExitQuestion() {
    bool mayEnd = false;  // an error (the save failed) keeps the program running
    host_->runner.Run([this, &mayEnd] {
        const core::ScopeExit update([this] { UpdateActions(); });
        mayEnd = safe::ExitQuestion(Context());
    });
    return mayEnd;
}

void SafePage::CopyField(SafeField field) {
    if (!host_) {
        return;
    }
    host_->runner.Run([this, field] {
        auto title = SelectedTitle();
        if (!title) {
            return;
        }
        const core::ScopeExit forget([&title] { core::SecureZeroString(*title); });
        const auto found = safe_ ? safe_->Find(*title) : std::nullopt;
        if (!found) {
            return;
        }
        std::string text = safe::ReadField(safe_->Records()[*found], field);
        clipboard_.Copy(FromCodePage(text));
        core::SecureZero(text.data(), text.size());
    });
}

std::optional<std::string> SafePage::ControlBytes(SafeField field) const {
    switch (field) {
        case SafeField::OtherInfo:
            return NoteBytes(Memo1);
        case SafeField::Description:
            return NoteBytes(Memo2);
        default:
            return ToCodePage(Edit[EditNumber(field)]->text());
    }
}

std::string SafePage::Text(SafeField field) const {
    // Commands ask UnencodableField first; a text it names has no bytes to give.
    return ControlBytes(field).value_or(std::string());
}

void SafePage::SetText(SafeField field, const std::string& text) {
    const QString shown = FromCodePage(text);
    switch (field) {
        case SafeField::OtherInfo:
            Memo1->setPlainText(ShownNote(shown));
            break;
        case SafeField::Description:
            Memo2->setPlainText(ShownNote(shown));
            break;
        default:
            Edit[EditNumber(field)]->setText(shown);
    }
}

// Days since 30 Dec 1899; before it the fraction still counts forward from midnight.
// Until the user changes the picker it gives back the very value it was shown,
// which the picker's minutes could not hold exactly.
double SafePage::Created() const {
    const QDateTime value = DateTimePicker1->dateTime();
    if (value == shownDateTime_) {
        return shownCreated_;
    }
    const auto days = static_cast<double>(CreatedEpoch().daysTo(value.date()));
    const double fraction =
        static_cast<double>(value.time().msecsSinceStartOfDay()) / kMillisecondsPerDay;
    return days < 0 ? days - fraction : days + fraction;
}

void SafePage::SetCreated(double created) {
    double shown = created;
    if (!std::isfinite(shown) || std::fabs(shown) > 3e6) {
        shown = 0;  // beyond what the picker can show
    }
    const double days = std::trunc(shown);
    qint64 milliseconds = std::llround(std::fabs(shown - days) * kMillisecondsPerDay);
    milliseconds = std::min(milliseconds, kMillisecondsPerDay - 1);
    DateTimePicker1->setDateTime(
        QDateTime(CreatedEpoch().addDays(static_cast<qint64>(days)),
                  QTime::fromMSecsSinceStartOfDay(static_cast<int>(milliseconds)), Qt::UTC));
    shownDateTime_ = DateTimePicker1->dateTime();
    shownCreated_ = created;
}

// Refilling the list is no choice of the user's: it shows no record.
void SafePage::SetList(const std::vector<std::string>& titles) {
    const QSignalBlocker quiet(ListBox);
    ListBox->clear();
    for (const std::string& title : titles) {
        auto* item = new QListWidgetItem(FromCodePage(title), ListBox);
        item->setData(kTitleRole, QByteArray(title.data(), static_cast<qsizetype>(title.size())));
    }
    ListBox->setCurrentRow(-1);
    ListBox->clearSelection();
}

std::optional<std::string> SafePage::SelectedTitle() const {
    const auto selected = ListBox->selectedItems();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return selected.first()->data(kTitleRole).toByteArray().toStdString();
}

std::optional<SafeField> SafePage::UnencodableField() const {
    for (const auto& info : safe::kSafeFields) {
        auto bytes = ControlBytes(info.field);
        if (!bytes) {
            return info.field;
        }
        core::SecureZeroString(*bytes);
    }
    return std::nullopt;
}

}  // namespace quenzel::app
