#include "safe/SafeCommands.h"

#include <filesystem>

#include "core/ProcessPaths.h"
#include "core/ScopeExit.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "safe/CreatedTime.h"
#include "safe/SafeContainer.h"
#include "safe/SafeLock.h"
#include "safe/SafeRecords.h"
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
        context.dialogs.ShowNotice(kSetPasswordNotice, NoticeKind::Warning);
        return false;
    }
    if (!SafeOpen()) {
        context.dialogs.ShowNotice(kNotOpenNotice, NoticeKind::Warning);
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
std::optional<platform::FileLock> LockToOverwrite(const SafeCommandContext& context,
                                                  const std::string& path) {
    for (;;) {
        std::optional<ContainerSnapshot> now;
        {
            auto lock = LockSafe(path);
            now = SnapshotOf(path);
            if (now == OpenedContainer()) {
                return std::optional<platform::FileLock>(std::move(lock));
            }
        }
        context.feedback.LogLine("\"" + path +
                                 "\" was changed by another program since this window read it.");
        if (!context.dialogs.Confirm(kChangedQuestion)) {
            context.feedback.LogLine(
                "Answered No: nothing was saved; the safe stays open with this window's records.");
            return std::nullopt;
        }
        context.feedback.LogLine("Answered Yes: it is overwritten with this window's records.");
        OpenedContainer() = now;  // that state may go; a change after it is asked about again
    }
}

// Opens the container that exists at path under the current password.
void LoadExisting(const SafeCommandContext& context, const std::string& path) {
    if (SafeTagMatches(*context.key, path)) {
        OpenedContainer() = LoadSafe(*context.key, path, context.feedback);
        FillList(context.page);
        SafeOpen() = true;
    } else {
        context.dialogs.ShowNotice(kWrongPasswordNotice, NoticeKind::Error);
        SafeOpen() = false;
    }
}

}  // namespace

std::optional<ContainerSnapshot>& OpenedContainer() {
    static std::optional<ContainerSnapshot> opened;
    return opened;
}

bool& SafeOpen() {
    static bool open = false;
    return open;
}

std::string SafePath() {
    return core::ExeDir() + "safe.pak";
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

std::optional<SafeNotice> RefuseNewTitle(std::string_view trimmed) {
    if (trimmed.empty()) {
        return SafeNotice{kEnterTitleNotice, NoticeKind::Information};
    }
    // Compared as stored: a longer title would be cut into a twin.
    if (FindRecord(StoredShortText(trimmed))) {
        return SafeNotice{kTwinTitleNotice, NoticeKind::Warning};
    }
    return std::nullopt;
}

SafeNotice UnencodableNotice(SafeField field) {
    std::string label = FieldInfo(field).label;
    if (!label.empty() && label.back() == ':') {
        label.pop_back();
    }
    return {"The field \"" + label +
                "\" holds a character that code page Windows-1251 cannot hold; nothing was "
                "stored.",
            NoticeKind::Warning};
}

void AppendRecord(const RecordFields& fields, double created) {
    class WithCreated : public RecordFields {
      public:
        WithCreated(const RecordFields& fields, double created)
            : fields_(fields), created_(created) {}
        std::string Text(SafeField field) const override { return fields_.Text(field); }
        void SetText(SafeField, const std::string&) override {}
        double Created() const override { return created_; }
        void SetCreated(double) override {}

      private:
        const RecordFields& fields_;
        double created_;
    };
    SafeRecord& record = SafeRecords().AppendZero();
    record.InUse = 1;
    StoreFields(record, WithCreated(fields, created));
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

void FillList(RecordPage& page) {
    std::vector<std::string> titles = SortedTitles();
    page.SetList(titles);
    for (auto& title : titles) {
        core::SecureZeroString(title);
    }
    ClearFields(page);
}

void OpenSafeCommand(const SafeCommandContext& context) {
    if (!PasswordSet(context)) {
        context.dialogs.ShowNotice(kSetPasswordNotice, NoticeKind::Warning);
        return;
    }
    if (SafeOpen()) {
        context.dialogs.ShowNotice(kCloseSafeNotice, NoticeKind::Warning);
        return;
    }
    const std::string path = SafePath();
    if (FileExists(path)) {
        const auto lock = LockSafe(path);
        LoadExisting(context, path);
        return;
    }
    if (context.dialogs.Confirm(kCreateQuestion)) {
        const auto lock = LockSafe(path);
        if (FileExists(path)) {  // another program created it meanwhile: never overwritten
            LoadExisting(context, path);
            return;
        }
        ClearSafe();
        ClearList(context.page);
        SaveSafe(*context.key, path, context.feedback);
        OpenedContainer() = LoadSafe(*context.key, path, context.feedback);
        FillList(context.page);
        SafeOpen() = true;
    }
}

// Saved before the page is emptied: when the save fails, or is declined because
// the container changed underneath, the list, the fields and the records stay
// as they were and the safe stays open for another try.
void SaveAndCloseCommand(const SafeCommandContext& context) {
    if (!OpenWithPassword(context)) {
        return;
    }
    const std::string path = SafePath();
    const auto lock = LockToOverwrite(context, path);
    if (!lock) {
        return;
    }
    SaveSafe(*context.key, path, context.feedback);
    ClearList(context.page);
    SafeOpen() = false;
    OpenedContainer().reset();
}

namespace {

// The log line saying what a command did to a record; titles are code-page bytes.
void LogRecord(const SafeCommandContext& context, const char* what, const std::string& title) {
    context.feedback.LogLine(std::string(what) + core::Cp1251ToUtf8(title));
}

}  // namespace

void AddRecordCommand(const SafeCommandContext& context) {
    if (!OpenWithPassword(context) || !EncodableOrRefused(context)) {
        return;
    }
    const std::string title = TrimTitle(context.page.Text(SafeField::Title));
    context.page.SetText(SafeField::Title, title);
    if (const auto refused = RefuseNewTitle(title)) {
        context.dialogs.ShowNotice(refused->text, refused->kind);
        return;
    }
    AppendRecord(context.page, NowCreated());
    FillList(context.page);
    LogRecord(context, "Record added: ", title);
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
    DeleteRecord(*selected);
    FillList(context.page);
    LogRecord(context, "Record deleted: ", *selected);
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
    StoreRecord(*selected, context.page);
    FillList(context.page);
    LogRecord(context, "Record changed: ", *selected);
}

void ShowRecordCommand(const SafeCommandContext& context) {
    if (auto selected = context.page.SelectedTitle()) {
        ShowRecord(*selected, context.page);
        core::SecureZeroString(*selected);
    }
}

void NewPasswordCommand(const SafeCommandContext& context) {
    if (!PasswordSet(context)) {
        context.dialogs.ShowNotice(kSetCurrentPasswordNotice, NoticeKind::Error);
        return;
    }
    if (SafeOpen()) {
        context.dialogs.ShowNotice(kCloseSafeNotice, NoticeKind::Warning);
        return;
    }
    const std::string path = SafePath();
    if (!FileExists(path)) {
        context.dialogs.ShowNotice(kCreateContainerNotice, NoticeKind::Error);
        return;
    }
    {
        const auto lock = LockSafe(path);
        if (!SafeTagMatches(*context.key, path)) {
            context.dialogs.ShowNotice(kWrongPasswordNotice, NoticeKind::Error);
            SafeOpen() = false;
            return;
        }
        OpenedContainer() = LoadSafe(*context.key, path, context.feedback);
    }
    context.key.reset();
    SafeOpen() = true;
    context.setPass();  // the lock is not held while the user types
    if (PasswordSet(context)) {
        const auto lock = LockToOverwrite(context, path);
        if (!lock) {
            FillList(context.page);
            return;
        }
        SaveSafe(*context.key, path, context.feedback);
        // Open again only once the reload succeeded; until then the records
        // just saved stay in memory with the safe closed.
        SafeOpen() = false;
        OpenedContainer() = LoadSafe(*context.key, path, context.feedback);
        FillList(context.page);
        SafeOpen() = true;
    } else {
        ClearList(context.page);
        context.dialogs.ShowNotice(kAbortedNotice, NoticeKind::Error);
    }
}

void PackSafeCommand(const SafeCommandContext& context) {
    if (!OpenWithPassword(context)) {
        return;
    }
    PackSafe();
    context.dialogs.ShowNotice(kPackedNotice, NoticeKind::Information);
}

void DeleteContainerCommand(const SafeCommandContext& context) {
    if (SafeOpen()) {
        context.dialogs.ShowNotice(kCloseSafeNotice, NoticeKind::Warning);
        return;
    }
    const std::string path = SafePath();
    if (!FileExists(path)) {
        context.dialogs.ShowNotice(kNoContainerNotice, NoticeKind::Error);
        return;
    }
    if (context.dialogs.Confirm(kDestroyQuestion)) {
        const auto lock = LockSafe(path);
        wipe::WipeFile(path);
    }
}

bool ExitQuestion(const SafeCommandContext& context) {
    if (!SafeOpen()) {
        return true;
    }
    switch (context.dialogs.AskYesNoCancel(kExitQuestion)) {
        case core::Answer::Yes:
            SaveAndCloseCommand(context);
            return !SafeOpen();  // not saved (refused, declined, failed): stay
        case core::Answer::No:
            return true;
        case core::Answer::Cancel:
            break;
    }
    return false;
}

}  // namespace quenzel::safe
