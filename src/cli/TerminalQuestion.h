#pragma once

#include <optional>
#include <string>

namespace quenzel::cli {

// Yes/no questions on the controlling terminal, whatever stdin and stdout are.
class TerminalQuestion {
  public:
    // Nothing when the process has no terminal to ask on.
    static std::optional<TerminalQuestion> Open();

    TerminalQuestion(TerminalQuestion&& other) noexcept;
    TerminalQuestion(const TerminalQuestion&) = delete;
    TerminalQuestion& operator=(const TerminalQuestion&) = delete;
    TerminalQuestion& operator=(TerminalQuestion&&) = delete;
    ~TerminalQuestion();

    // True only for an answer starting with y or Y. Throws core::EInterrupted
    // after Ctrl-C.
    bool Ask(const std::string& question);

  private:
    explicit TerminalQuestion(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace quenzel::cli
