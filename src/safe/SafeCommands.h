#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Dialogs.h"
#include "core/Feedback.h"
#include "core/Translate.h"
#include "key/Key.h"
#include "safe/ContainerSnapshot.h"
#include "safe/RecordFields.h"
#include "safe/Safe.h"

namespace quenzel::safe {

// The "Password Safe" page as the commands see it: the edit controls, and the
// record list with its selection.
class RecordPage : public RecordFields {
  public:
    // The list's lines, in the order given; afterwards no line is selected.
    virtual void SetList(const std::vector<std::string>& titles) = 0;
    // The selected line's text; nullopt when no line is selected.
    virtual std::optional<std::string> SelectedTitle() const = 0;
    // The first control whose text code page 1251 cannot hold; such a text has
    // no bytes to store.
    virtual std::optional<SafeField> UnencodableField() const = 0;
};

// The app folder followed by "safe.pak", built when a command runs.
std::string SafePath();

struct SafeCommandContext {
    core::Dialogs& dialogs;
    core::Feedback& feedback;
    RecordPage& page;
    std::optional<key::Key>& key;   // the window's key: the safe's load, save and tag test
    std::optional<Safe>& safe;      // the page's safe: there while it is open
    std::function<void()> setPass;  // the password dialog; its result shows in key
};

inline constexpr const char* kSetPasswordNotice = core::TrLater("Please, set password before.");
inline constexpr const char* kSetCurrentPasswordNotice =
    core::TrLater("Please, set current password before.");
inline constexpr const char* kCloseSafeNotice = core::TrLater("Please, close safe before.");
inline constexpr const char* kNotOpenNotice = core::TrLater("Safe is not open.");
inline constexpr const char* kWrongPasswordNotice =
    core::TrLater("Password is incorrect or container broken.");
inline constexpr const char* kCreateContainerNotice =
    core::TrLater("Please, create new container.");
inline constexpr const char* kNoContainerNotice = core::TrLater("Container not exists.");
inline constexpr const char* kEnterTitleNotice = core::TrLater("Please, enter title of record!");
inline constexpr const char* kTwinTitleNotice =
    core::TrLater("Record with same title already exits!");
inline constexpr const char* kAbortedNotice = core::TrLater("Operation aborted.");
inline constexpr const char* kPackedNotice = core::TrLater("Safe was packed. You can save it now.");
inline constexpr const char* kCreateQuestion =
    core::TrLater("Safe not exists. Create empty safe now?");
inline constexpr const char* kDestroyQuestion =
    core::TrLater("Really delete and destroy container?");
inline constexpr const char* kExitQuestion =
    core::TrLater("Safe is open. Maybe save it and close before exiting?");
inline constexpr const char* kChangedQuestion = core::TrLater(
    "The safe was changed by another program since it was opened here. Overwrite it with "
    "the records this window shows? No saves nothing and keeps the safe open.");

struct SafeNotice {
    std::string text;
    core::NoticeKind kind;
};

// The title without the bytes of value 32 or less at either end.
std::string TrimTitle(std::string_view title);
// Why a trimmed title cannot be a new record's: empty, or a record in use has it
// (letter case counts).
std::optional<SafeNotice> RefuseNewTitle(const Safe& safe, std::string_view trimmed);
// A text that code page 1251 cannot hold: nothing is stored.
SafeNotice UnencodableNotice(SafeField field);

void ClearFields(RecordPage& page);  // the thirteen texts empty, the picker at 0
void ClearList(RecordPage& page);
void FillList(RecordPage& page, const Safe& safe);  // the titles in use, sorted, then ClearFields

// The page's commands, each stopping at its first notice.
void OpenSafeCommand(const SafeCommandContext& context);
void SaveAndCloseCommand(const SafeCommandContext& context);
void AddRecordCommand(const SafeCommandContext& context);
void DeleteRecordCommand(const SafeCommandContext& context);
void ChangeRecordCommand(const SafeCommandContext& context);
void ShowRecordCommand(const SafeCommandContext& context);
void NewPasswordCommand(const SafeCommandContext& context);
void PackSafeCommand(const SafeCommandContext& context);
void DeleteContainerCommand(const SafeCommandContext& context);
// Asked when the program ends: an open safe may be saved and closed. True when
// the program may end: No, or Yes and the safe was saved. Cancel (also Escape and
// the box's close button), or a save that did not happen, keeps it running.
bool ExitQuestion(const SafeCommandContext& context);

}  // namespace quenzel::safe
