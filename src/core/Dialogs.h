#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quenzel::core {

enum class NoticeKind : uint8_t { Information = 0, Warning = 1, Error = 2 };

// The answers of a question that may also be called off.
enum class Answer : uint8_t { Yes, No, Cancel };

// The modal boxes a command may open. Production uses the platform's message
// boxes and file pickers; tests script the answers so nothing ever blocks.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // kind is 0 information, 1 warning, 2 error; any other kind shows nothing.
    virtual void ShowNotice(const std::string& text, uint8_t kind) = 0;
    // The plain message box: the application's title, OK, no icon.
    virtual void ShowMessage(const std::string& text) = 0;
    // Yes/no with a question icon; true only for Yes.
    virtual bool Confirm(const std::string& question) = 0;
    // Closes the yes/no question open now as if No were answered: what it asked
    // about has ended meanwhile. Boxes that never wait (scripted ones) have none open.
    virtual void WithdrawQuestion() {}
    // Yes, No and Cancel with a question icon; Escape and the box's close button
    // are Cancel, which is also the default.
    virtual Answer AskYesNoCancel(const std::string& question) = 0;
    // The chosen file, or nothing when cancelled. An empty startFolder means the
    // picker's default; filter is the picker's pattern list such as "*.txt".
    virtual std::optional<std::string> PickOpenFile(const std::string& title,
                                                    const std::string& filter,
                                                    const std::string& startFolder) = 0;
    // defaultExtension (without the dot) is added to a name typed without one,
    // before the picker asks about replacing a file that exists.
    virtual std::optional<std::string> PickSaveFile(const std::string& title,
                                                    const std::string& filter,
                                                    const std::string& startFolder,
                                                    const std::string& defaultExtension) = 0;

    void ShowNotice(const std::string& text, NoticeKind kind) {
        ShowNotice(text, static_cast<uint8_t>(kind));
    }
};

}  // namespace quenzel::core
