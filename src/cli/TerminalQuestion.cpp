/*
 * Opens the controlling terminal, keeps its descriptor with one owner at a time, and reads each
 * answer byte by byte until a newline, the end of input or an interrupt.
 */
#include "cli/TerminalQuestion.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "cli/Interrupt.h"
#include "core/Errors.h"

namespace quenzel::cli {

std::optional<TerminalQuestion> TerminalQuestion::Open() {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    return TerminalQuestion(fd);
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
TerminalQuestion::TerminalQuestion(TerminalQuestion&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

TerminalQuestion::~TerminalQuestion() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool TerminalQuestion::Ask(const std::string& question) {
    const std::string prompt = question + " [y/N] ";
    (void)!::write(fd_, prompt.data(), prompt.size());
    std::string answer;
    // The whole line is read, so nothing typed is left over for the next question.
    for (char ch;;) {
        const ssize_t n = ::read(fd_, &ch, 1);
        // A signal other than an interrupt request merely cuts read short, and the read is tried
        // again.
        if (n < 0 && errno == EINTR && !Interrupted()) {
            continue;
        }
        if (n <= 0 || ch == '\n') {
            break;
        }
        // Further characters are read but dropped, which bounds the memory; only the first one
        // decides.
        if (answer.size() < 64) {
            answer += ch;
        }
    }
    if (Interrupted()) {
        (void)!::write(fd_, "\n", 1);
        throw core::EInterrupted();
    }
    // Bare Enter and end of input mean no, and so does " yes", which starts with a space.
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace quenzel::cli
