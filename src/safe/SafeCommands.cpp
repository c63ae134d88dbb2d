#include "safe/SafeCommands.h"

#include <filesystem>

#include "core/ScopeExit.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "core/Translate.h"
#include "platform/AppFolders.h"
#include "safe/CreatedTime.h"
#include "safe/SafeLock.h"
#include "wipe/WipeFile.h"

namespace quenzel::safe {

namespace {

using core::NoticeKind;

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool PasswordSet(const SafeCommandContext& context) {
    return context.key.has_value();
}

// The two checks most commands open with; false when one refused.
bool OpenWithPassword(const SafeCommandContext& context) {
    if (!PasswordSet(context)) {
        context.dialogs.ShowNotice(core::Tr(kSetPasswordNotice), NoticeKind::Warning);
        return false;
    }
    if (!context.safe) {
        context.dialogs.ShowNotice(core::Tr(kNotOpenNotice), NoticeKind::Warning);
        return false;
    }
    return true;
}

bool EncodableOrRefused(const SafeCommandContext& context) {
    if (const auto field = context.page.UnencodableField()) {
        const SafeNotice notice = UnencodableNotice(*field);
        context.dialogs.ShowNotice(notice.text, notice.kind);
        return false;
    }
    return true;
}

// The records open in the window go to a container that another program may
// have changed since the window read it (the command line added a record,
// another Quenzel saved): overwriting it then is the user's decision, logged,
// and No, the default, saves nothing. Gives the safe's lock when the save may go
// ahead. The question is asked without the lock, so that no other program waits
// on the user; the look is taken again under the lock after the answer.
std::optional<platform::FileLock> LockToOverwrite(const SafeCommandContext& context, Safe& safe) {
    const std::string& path = safe.Path();
    for (;;) {
        std::optional<ContainerSnapshot> now;
        {
            auto lock = safe.Lock();
            now = SnapshotOf(SafeContainerPath(path));
            if (now == safe.Opened()) {
                return std::optional<platform::FileLock>(std::move(lock));
            }
        }
        context.feedback.LogLine(core::Fill(
            core::Tr("\"%1\" was changed by another program since this window read it."), {path}));
        if (!context.dialogs.Confirm(core::Tr(kChangedQuestion))) {
            context.feedback.LogLine(core::Tr(
                "Answered No: nothing was saved; the safe stays open with this window's records."));
            return std::nullopt;
        }
        context.feedback.LogLine(
            core::Tr("Answered Yes: it is overwritten with this window's records."));
        safe.SetOpened(now);  // that state may go; a change after it is asked about again
    }
}

// Opens the container that exists at the safe's path under the current password.
void LoadExisting(const SafeCommandContext& context, Safe safe) {
    if (safe.TagMatches(*context.key)) {
        safe.Load(*context.key, context.feedback);
        context.safe = std::move(safe);
        FillList(context.page, *context.safe);
    } else {
        context.dialogs.ShowNotice(core::Tr(kWrongPasswordNotice), NoticeKind::Error);
        context.safe.reset();
    }
}

}  // namespace

std::string SafePath() {
    return platform::AppFolderPath() + "safe.pak";
}

std::string TrimTitle(std::string_view title) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!title.empty() && blank(title.front())) {
        title.remove_prefix(1);
    }
    while (!title.empty() && blank(title.back())) {
        title.remove_suffix(1);
    }
    return std::string(title);
}

std::optional<SafeNotice> RefuseNewTitle(const Safe& safe, std::string_view trimmed) {
    if (trimmed.empty()) {
        return SafeNotice{core::Tr(kEnterTitleNotice), NoticeKind::Information};
    }
    // Compared as stored: a longer title would be cut into a twin.
    if (safe.Find(StoredShortText(trimmed))) {
        return SafeNotice{core::Tr(kTwinTitleNotice), NoticeKind::Warning};
    }
    return std::nullopt;
}

SafeNotice UnencodableNotice(SafeField field) {
    std::string label = core::Tr(FieldInfo(field).label);
    if (!label.empty() && label.back() == ':') {
        label.pop_back();
    }
    return {core::Fill(core::Tr("The field \"%1\" holds a character that code page Windows-1251 "
                                "cannot hold; nothing was stored."),
                       {label}),
            NoticeKind::Warning};
}

void ClearFields(RecordPage& page) {
    for (const auto& info : kSafeFields) {
        page.SetText(info.field, "");
    }
    page.SetCreated(0);
}

void ClearList(RecordPage& page) {
    page.SetList({});
    ClearFields(page);
}

void FillList(RecordPage& page, const Safe& safe) {
    std::vector<std::string> titles = safe.SortedTitles();
    page.SetList(titles);
    for (auto& title : titles) {
        core::SecureZeroString(title);
    }
    ClearFields(page);
}

void OpenSafeCommand(const SafeCommandContext& context) {
    if (!PasswordSet(context)) {
        context.dialogs.ShowNotice(core::Tr(kSetPasswordNotice), NoticeKind::Warning);
        return;
    }
    if (context.safe) {
        context.dialogs.ShowNotice(core::Tr(kCloseSafeNotice), NoticeKind::Warning);
        return;
    }
    Safe safe(SafePath());
    if (FileExists(safe.Path())) {
        const auto lock = safe.LockToRead();
        LoadExisting(context, std::move(safe));
        return;
    }
    if (context.dialogs.Confirm(core::Tr(kCreateQuestion))) {
        const auto lock = safe.Lock();
        if (FileExists(safe.Path())) {  // another program created it meanwhile: never overwritten
            LoadExisting(context, std::move(safe));
            return;
        }
        ClearList(context.page);
        safe.Save(*context.key, context.feedback);
        safe.Load(*context.key, context.feedback);
        context.safe = std::move(safe);
        FillList(context.page, *context.safe);
    }
}

// Saved before the page is emptied: when the save fails, or is declined because
// the container changed underneath, the list, the fields and the records stay
// as they were and the safe stays open for another try.
void SaveAndCloseCommand(const SafeCommandContext& context) {
    if (!OpenWithPassword(context)) {
        return;
    }
    const auto lock = LockToOverwrite(context, *context.safe);
    if (!lock) {
        return;
    }
    context.safe->Save(*context.key, context.feedback);
    ClearList(context.page);
    context.safe.reset();
}

namespace {

// The log line saying what a command did to a record; titles are code-page bytes.
// text names the record's title as %1.
void LogRecord(const SafeCommandContext& context, const char* text, const std::string& title) {
    context.feedback.LogLine(core::Fill(text, {core::Cp1251ToUtf8(title)}));
}

}  // namespace

void AddRecordCommand(const SafeCommandContext& context) {
    if (!OpenWithPassword(context) || !EncodableOrRefused(context)) {
        return;
    }
    const std::string title = TrimTitle(context.page.Text(SafeField::Title));
    context.page.SetText(SafeField::Title, title);
    if (const auto refused = RefuseNewTitle(*context.safe, title)) {
        context.dialogs.ShowNotice(refused->text, refused->kind);
        return;
    }
    context.safe->Add(context.page, NowCreated());
    FillList(context.page, *context.safe);
    LogRecord(context, core::Tr("Record added: %1"), title);
}

void DeleteRecordCommand(const SafeCommandContext& context) {
    if (!OpenWithPassword(context)) {
        return;
    }
    auto selected = context.page.SelectedTitle();
    if (!selected) {
        return;
    }
    const core::ScopeExit forget([&selected] { core::SecureZeroString(*selected); });
    if (context.safe->Delete(*selected)) {
        LogRecord(context, core::Tr("Record deleted: %1"), *selected);
    }
    FillList(context.page, *context.safe);
}

void ChangeRecordCommand(const SafeCommandContext& context) {
    if (!OpenWithPassword(context)) {
        return;
    }
    auto selected = context.page.SelectedTitle();
    if (!selected) {
        return;
    }
    const core::ScopeExit forget([&selected] { core::SecureZeroString(*selected); });
    if (!EncodableOrRefused(context)) {
        return;
    }
    if (context.safe->Change(*selected, context.page)) {
        LogRecord(context, core::Tr("Record changed: %1"), *selected);
    }
    FillList(context.page, *context.safe);
}

void ShowRecordCommand(const SafeCommandContext& context) {
    if (!context.safe) {
        return;
    }
    if (auto selected = context.page.SelectedTitle()) {
        context.safe->Show(*selected, context.page);
        core::SecureZeroString(*selected);
    }
}

void NewPasswordCommand(const SafeCommandContext& context) {
    if (!PasswordSet(context)) {
        context.dialogs.ShowNotice(core::Tr(kSetCurrentPasswordNotice), NoticeKind::Error);
        return;
    }
    if (context.safe) {
        context.dialogs.ShowNotice(core::Tr(kCloseSafeNotice), NoticeKind::Warning);
        return;
    }
    Safe safe(SafePath());
    if (!FileExists(safe.Path())) {
        context.dialogs.ShowNotice(core::Tr(kCreateContainerNotice), NoticeKind::Error);
        return;
    }
    {
        const auto lock = safe.Lock();
        if (!safe.TagMatches(*context.key)) {
            context.dialogs.ShowNotice(core::Tr(kWrongPasswordNotice), NoticeKind::Error);
            return;
        }
        safe.Load(*context.key, context.feedback);
    }
    context.key.reset();
    context.safe = std::move(safe);
    context.setPass();  // the lock is not held while the user types
    if (PasswordSet(context)) {
        const auto lock = LockToOverwrite(context, *context.safe);
        if (!lock) {
            FillList(context.page, *context.safe);
            return;
        }
        context.safe->Save(*context.key, context.feedback);
        // Open again only once the reload succeeded.
        Safe saved = std::move(*context.safe);
        context.safe.reset();
        saved.Load(*context.key, context.feedback);
        context.safe = std::move(saved);
        FillList(context.page, *context.safe);
    } else {
        ClearList(context.page);
        context.dialogs.ShowNotice(core::Tr(kAbortedNotice), NoticeKind::Error);
    }
}

void PackSafeCommand(const SafeCommandContext& context) {
    if (!OpenWithPassword(context)) {
        return;
    }
    context.safe->Pack();
    context.dialogs.ShowNotice(core::Tr(kPackedNotice), NoticeKind::Information);
}

void DeleteContainerCommand(const SafeCommandContext& context) {
    if (context.safe) {
        context.dialogs.ShowNotice(core::Tr(kCloseSafeNotice), NoticeKind::Warning);
        return;
    }
    const std::string path = SafePath();
    if (!FileExists(path)) {
        context.dialogs.ShowNotice(core::Tr(kNoContainerNotice), NoticeKind::Error);
        return;
    }
    if (context.dialogs.Confirm(core::Tr(kDestroyQuestion))) {
        const auto lock = LockSafe(path);
        wipe::WipeFile(path);
    }
}

bool ExitQuestion(const SafeCommandContext& context) {
    if (!context.safe) {
        return true;
    }
    switch (context.dialogs.AskYesNoCancel(core::Tr(kExitQuestion))) {
        case core::Answer::Yes:
            SaveAndCloseCommand(context);
            return !context.safe;  // not saved (refused, declined, failed): stay
        case core::Answer::No:
            return true;
        case core::Answer::Cancel:
            break;
    }
    return false;
}

}  // namespace quenzel::safe
