#include "cli/PasswordInput.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <iterator>
#include <string>

#include "cli/Interrupt.h"
#include "core/Errors.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "key/KeyFile.h"
#include "passgen/SecretText.h"

namespace quenzel::cli {

namespace {

std::string FromTypedText(std::string text) {
    auto bytes = core::Utf8ToCp1251(text);
    core::SecureZero(text.data(), text.size());
    if (!bytes) {
        throw PasswordError(
            "The password holds a character that code page Windows-1251 cannot hold; "
            "use a key file for such a password");
    }
    return std::move(*bytes);
}

void StripLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

// Restores the terminal's echo whichever way the prompt ends.
class EchoOff {
  public:
    explicit EchoOff(int fd) : fd_(fd) {
        saved_valid_ = tcgetattr(fd_, &saved_) == 0;
        Quiet();
    }
    ~EchoOff() { Restore(); }
    void Quiet() {
        if (saved_valid_ && !quiet_) {
            termios quiet = saved_;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            quiet.c_lflag |= ECHONL;
            quiet_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
        }
    }
    void Restore() {
        if (quiet_) {
            tcsetattr(fd_, TCSAFLUSH, &saved_);
            quiet_ = false;
        }
    }

  private:
    int fd_;
    bool saved_valid_;
    bool quiet_ = false;
    termios saved_{};
};

// The signals that end or stop the process besides Ctrl-C and SIGTERM (which
// Interrupt handles): while a prompt has echo off they are caught, so that the
// terminal is restored before they take effect.
constexpr int kPromptSignals[] = {SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU};
std::atomic<int> gPromptSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnPromptSignal(int signal) {
    gPromptSignal.store(signal);
}

class PromptSignals {
  public:
    PromptSignals() {
        struct sigaction action {};
        action.sa_handler = OnPromptSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // the read returns EINTR
        for (std::size_t i = 0; i < std::size(kPromptSignals); ++i) {
            sigaction(kPromptSignals[i], &action, &saved_[i]);
        }
    }
    ~PromptSignals() {
        for (std::size_t i = 0; i < std::size(kPromptSignals); ++i) {
            sigaction(kPromptSignals[i], &saved_[i], nullptr);
        }
    }
    PromptSignals(const PromptSignals&) = delete;
    PromptSignals& operator=(const PromptSignals&) = delete;

    // Gives the signal its own effect, the terminal restored meanwhile: a stop
    // returns here once continued, an end never does.
    static void Deliver(int signal, EchoOff& echo) {
        echo.Restore();
        struct sigaction ours {};
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        sigaction(signal, &standard, &ours);
        raise(signal);
        sigaction(signal, &ours, nullptr);
        echo.Quiet();
    }

  private:
    struct sigaction saved_[std::size(kPromptSignals)]{};
};

// Room for the longest text a field holds: the line never grows, so no freed
// copy of a password is left behind.
constexpr std::size_t kPromptCapacity = 65536;

std::string Prompt(int tty, const std::string& label) {
    (void)!write(tty, label.data(), label.size());
    PromptSignals signals;
    EchoOff echoOff(tty);
    std::string line;
    line.reserve(kPromptCapacity);
    bool tooLong = false;
    for (;;) {
        char ch;
        const ssize_t n = read(tty, &ch, 1);
        if (n < 0 && errno == EINTR) {
            if (Interrupted()) {
                core::SecureZero(line.data(), line.size());
                throw core::EInterrupted();
            }
            if (const int signal = gPromptSignal.exchange(0)) {
                // What was typed before a stop is typed again after it.
                core::SecureZero(line.data(), line.size());
                line.clear();
                (void)!write(tty, "\n", 1);
                PromptSignals::Deliver(signal, echoOff);
                (void)!write(tty, label.data(), label.size());
            }
            continue;
        }
        if (n <= 0 || ch == '\n') {
            break;
        }
        if (line.size() + 1 < line.capacity()) {
            line += ch;
        } else {
            tooLong = true;
        }
    }
    if (tooLong) {
        core::SecureZero(line.data(), line.size());
        throw PasswordError("The typed line is longer than " + std::to_string(kPromptCapacity - 1) +
                            " bytes");
    }
    return line;
}

// The prompt's words for one secret, and what to give instead without a terminal.
struct Asked {
    std::string label = "Password: ";
    std::string checkLabel = "Check password: ";
    std::string instead = "No password: give --key-file FILE or --password-stdin";
};

std::string AskOnTerminal(bool confirm, const Asked& asked = {}) {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) {
        throw PasswordError(asked.instead + " (there is no terminal to ask on)");
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{tty};
    std::string first = Prompt(tty, asked.label);
    if (confirm) {
        std::string second = Prompt(tty, asked.checkLabel);
        const bool same = first == second;
        core::SecureZero(second.data(), second.size());
        if (!same) {
            core::SecureZero(first.data(), first.size());
            throw PasswordError("Please, check password in both fields");
        }
    }
    StripLineEnd(first);
    return first;
}

std::string ObtainPassword(const PasswordOptions& options, bool confirm) {
    std::string password;
    if (!options.keyFile.empty()) {
        password = key::ReadKeyFileContent(options.keyFile);
        if (password.empty()) {
            throw PasswordError("The key file \"" + options.keyFile + "\" is empty");
        }
        return password;
    }
    if (options.fromStdin) {
        password.reserve(kPromptCapacity);
        std::getline(std::cin, password);
        StripLineEnd(password);
    } else {
        password = AskOnTerminal(confirm);
    }
    if (password.empty()) {
        throw PasswordError("No password was given");
    }
    return FromTypedText(std::move(password));
}

std::string ObtainNewPassword(const std::string& keyFile) {
    if (!keyFile.empty()) {
        return ObtainPassword({keyFile, false}, false);
    }
    std::string password = AskOnTerminal(
        true,
        {"New password: ", "Check new password: ", "No new password: give --new-key-file FILE"});
    if (password.empty()) {
        throw PasswordError("No new password was given");
    }
    return FromTypedText(std::move(password));
}

}  // namespace

key::Key ObtainKey(const PasswordOptions& options, bool confirm) {
    const passgen::SecretText password(ObtainPassword(options, confirm));
    return key::DeriveKey(password.Text());
}

passgen::SecretText ObtainPasswordText(const PasswordOptions& options) {
    return passgen::SecretText(ObtainPassword(options, false));
}

key::Key ObtainNewKey(const std::string& keyFile) {
    const passgen::SecretText password(ObtainNewPassword(keyFile));
    return key::DeriveKey(password.Text());
}

std::string ObtainSecretLine(const std::string& what) {
    std::string line;
    if (isatty(STDIN_FILENO)) {
        return AskOnTerminal(false, {what + ": ", "", "No " + what});
    }
    line.reserve(kPromptCapacity);
    if (!std::getline(std::cin, line)) {
        throw PasswordError("No " + what + " on standard input");
    }
    StripLineEnd(line);
    return line;
}

std::string ObtainEntryPassword(bool fromStdin, bool allowEmpty) {
    std::string password;
    password.reserve(kPromptCapacity);
    if (fromStdin) {
        // A line that is not there (the safe's password took the only one) must not
        // become an empty password: that would erase the record's.
        if (!std::getline(std::cin, password)) {
            core::SecureZero(password.data(), password.size());
            throw PasswordError("No record password on standard input");
        }
        StripLineEnd(password);
        if (password.empty() && !allowEmpty) {
            throw PasswordError(
                "The record password on standard input is an empty line; give "
                "--empty-entry-password to store an empty password");
        }
    } else {
        password = AskOnTerminal(true, {"Record password: ", "Check record password: ",
                                        "No record password: give --entry-password-stdin"});
    }
    auto bytes = core::Utf8ToCp1251(password);
    core::SecureZero(password.data(), password.size());
    if (!bytes) {
        throw PasswordError(
            "The record's password holds a character that code page Windows-1251 cannot hold");
    }
    return std::move(*bytes);
}

}  // namespace quenzel::cli
