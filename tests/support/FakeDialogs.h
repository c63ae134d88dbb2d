/*
 * Answers dialog boxes from queues that a test fills beforehand, and keeps what each box showed
 * for the test to check afterwards. Scripted answers come off the front of their queue, so a test
 * lists them in the order the boxes will open. An empty queue means No for a question and nothing
 * picked for a file box. Open and save boxes draw on one queue, and a three-way question falls
 * back on the yes-or-no queue when its own is empty.
 */
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Dialogs.h"

namespace quenzel::testing {

// Scripted answers; records every box that was opened.
class FakeDialogs : public core::Dialogs {
  public:
    using core::Dialogs::ShowNotice;

    // What a file box was opened with; an open box has save false and an empty defaultExtension.
    struct Picker {
        std::string title, filter, startFolder;
        bool save;
        std::string defaultExtension;
    };

    void ShowNotice(const std::string& text, uint8_t kind) override {
        notices.emplace_back(text, kind);
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool Confirm(const std::string& question) override {
        // "Cipher setup" asks about a weak password; answered on its own, so that
        // the answers scripted for the command around it stay in step.
        if (question.rfind("This password is weak (", 0) == 0) {
            weakPasswordQuestions.push_back(question);
            return useWeakPasswords;
        }
        questions.push_back(question);
        if (confirmAnswers.empty())
            return false;
        bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    // Unscripted, it answers as Confirm would: Yes or No.
    core::Answer AskYesNoCancel(const std::string& question) override {
        // Confirm records the question itself, so it is noted once on either path. Cancel comes
        // only from a scripted answer.
        if (threeWayAnswers.empty())
            return Confirm(question) ? core::Answer::Yes : core::Answer::No;
        questions.push_back(question);
        const core::Answer answer = threeWayAnswers.front();
        threeWayAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> PickOpenFile(const std::string& title, const std::string& filter,
                                            const std::string& startFolder) override {
        return Pick({title, filter, startFolder, false, ""});
    }
    std::optional<std::string> PickSaveFile(const std::string& title, const std::string& filter,
                                            const std::string& startFolder,
                                            const std::string& defaultExtension) override {
        return Pick({title, filter, startFolder, true, defaultExtension});
    }

    std::vector<std::pair<std::string, uint8_t>> notices;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<Picker> pickers;
    // With {true, false}, the first ordinary question gets Yes, the second No, and later ones No
    // as well.
    std::deque<bool> confirmAnswers;
    std::vector<std::string> weakPasswordQuestions;
    bool useWeakPasswords = true;  // the answer to every one of them
    std::deque<core::Answer> threeWayAnswers;
    // An entry holding nothing scripts a box closed without a pick, ahead of further answers.
    std::deque<std::optional<std::string>> pickAnswers;

  private:
    std::optional<std::string> Pick(Picker picker) {
        pickers.push_back(std::move(picker));
        if (pickAnswers.empty())
            return std::nullopt;
        auto answer = pickAnswers.front();
        pickAnswers.pop_front();
        return answer;
    }
};

}  // namespace quenzel::testing
