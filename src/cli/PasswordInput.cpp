/*
 * Obtains passwords and other secret lines from a key file, standard input or the terminal, and
 * returns them as keys or as text. Terminal input goes through AskOnTerminal to Prompt, which
 * keeps echo off and certain signals caught while one line is typed; piped input goes through
 * ReadLine. Typed passwords are converted to Windows-1251, while a key file's bytes are used as
 * they are. The signal handler and Prompt's read loop share one atomic, gPromptSignal. Refused
 * input is thrown as PasswordError.
 */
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
#include "core/SecretText.h"
#include "core/SecureZero.h"
#include "core/TextCodec.h"
#include "core/Translate.h"
#include "key/KeyFile.h"

namespace quenzel::cli {

namespace {

// Room for the longest text a field holds: the line never grows, so no freed
// copy of a password is left behind.
constexpr std::size_t kPromptCapacity = 65536;

// Turns typed UTF-8 into the single-byte form the key is made from: "я" comes in as the bytes D1
// 8F and leaves as the one byte FF. A character the code page lacks, such as "é", is refused,
// because a substitute would silently give a different password.
core::SecretText FromTypedText(const core::SecretText& text) {
    auto bytes = core::Utf8ToCp1251(text.Text());
    if (!bytes) {
        throw PasswordError(
            core::Tr("The password holds a character that code page Windows-1251 cannot hold; "
                     "use a key file for such a password"));
    }
    return core::SecretText(std::move(*bytes));
}

// The order of the two ends matters: "abc\r\n" loses the \n first and then the \r. At most one of
// each is removed, so "abc\r\r" keeps one \r.
void StripLineEnd(core::SecretText& line) {
    std::string_view text = line.Text();
    for (const char end : {'\n', '\r'}) {
        if (!text.empty() && text.back() == end) {
            text.remove_suffix(1);
        }
    }
    line.Truncate(text.size());
}

// The next line of standard input; false when there is none.
bool ReadLine(core::SecretText& line) {
    std::string text;
    text.reserve(kPromptCapacity);
    // At the end of input getline fails only when no character was left, so a last line without a
    // newline still counts as read, and so does an empty line.
    const bool read = static_cast<bool>(std::getline(std::cin, text));
    line = core::SecretText(std::move(text));
    StripLineEnd(line);
    return read;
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
            // TCSAFLUSH also discards input typed before echo went off. quiet_ records whether the
            // change took effect, so Restore undoes only a change that was made.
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
// The signal caught last and not yet delivered, or 0. It must be lock-free because the handler
// writes it while the read loop may be using it.
std::atomic<int> gPromptSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnPromptSignal(int signal) {
    gPromptSignal.store(signal);
}

// Keeps the handlers installed for its lifetime; saved_[i] is the earlier action of
// kPromptSignals[i], which the destructor puts back.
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
        // With the default action in place, raise ends or stops the process right here. After a
        // stop, execution resumes behind that call, the handler is reinstalled and echo goes off
        // again for the repeated prompt.
        sigaction(signal, &standard, &ours);
        raise(signal);
        sigaction(signal, &ours, nullptr);
        echo.Quiet();
    }

  private:
    struct sigaction saved_[std::size(kPromptSignals)]{};
};

core::SecretText Prompt(int tty, const std::string& label) {
    (void)!write(tty, label.data(), label.size());
    // Declared before echoOff and therefore destroyed after it: on return or throw, echo comes
    // back while these signals are still caught, so none of them can end the process with echo
    // off.
    PromptSignals signals;
    EchoOff echoOff(tty);
    core::SecretText line;
    line.Reserve(kPromptCapacity);
    bool tooLong = false;
    for (;;) {
        char ch;
        const ssize_t n = read(tty, &ch, 1);
        if (n < 0 && errno == EINTR) {
            if (Interrupted()) {
                throw core::EInterrupted();
            }
            // The exchange reads and clears the signal in one step, so it is delivered once. An
            // EINTR with nothing pending simply reads again.
            if (const int signal = gPromptSignal.exchange(0)) {
                // What was typed before a stop is typed again after it.
                line.Clear();
                (void)!write(tty, "\n", 1);
                PromptSignals::Deliver(signal, echoOff);
                (void)!write(tty, label.data(), label.size());
            }
            continue;
        }
        // End of input (Ctrl-D) or a read error ends the line just as Enter does, keeping what was
        // typed.
        if (n <= 0 || ch == '\n') {
            break;
        }
        // At most 65535 bytes are stored, so the reserved room is never outgrown. Reading still
        // goes on to the end of the line, and the whole line is then refused rather than used cut
        // short.
        if (line.Size() + 1 < kPromptCapacity) {
            line.Append(ch);
        } else {
            tooLong = true;
        }
    }
    if (tooLong) {
        throw PasswordError(
            core::Fill(core::TrN("The typed line is longer than %1 byte",
                                 "The typed line is longer than %1 bytes", kPromptCapacity - 1),
                       {std::to_string(kPromptCapacity - 1)}));
    }
    return line;
}

// The prompt's words for one secret, and what to give instead without a terminal.
struct Asked {
    std::string label = core::Tr("Password: ");
    std::string checkLabel = core::Tr("Check password: ");
    std::string instead = core::Tr("No password: give --key-file FILE or --password-stdin");
};

core::SecretText AskOnTerminal(bool confirm, const Asked& asked = {}) {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) {
        throw PasswordError(
            core::Fill(core::Tr("%1 (there is no terminal to ask on)"), {asked.instead}));
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{tty};
    core::SecretText first = Prompt(tty, asked.label);
    // Two empty lines match as well; whether an empty secret is acceptable is left to the callers.
    if (confirm && first.Text() != Prompt(tty, asked.checkLabel).Text()) {
        throw PasswordError(core::Tr("Please, check password in both fields"));
    }
    StripLineEnd(first);
    return first;
}

core::SecretText ObtainPassword(const PasswordOptions& options, bool confirm) {
    core::SecretText password;
    if (!options.keyFile.empty()) {
        password = key::ReadKeyFileContent(options.keyFile);
        if (password.Empty()) {
            throw PasswordError(
                core::Fill(core::Tr("The key file \"%1\" is empty"), {options.keyFile}));
        }
        return password;
    }
    if (options.fromStdin) {
        // The result can be ignored here: a missing line leaves the password empty, and the check
        // below refuses that too.
        ReadLine(password);
    } else {
        password = AskOnTerminal(confirm);
    }
    if (password.Empty()) {
        throw PasswordError(core::Tr("No password was given"));
    }
    return FromTypedText(password);
}

core::SecretText ObtainNewPassword(const std::string& keyFile) {
    if (!keyFile.empty()) {
        return ObtainPassword({keyFile, false}, false);
    }
    const core::SecretText password =
        AskOnTerminal(true, {core::Tr("New password: "), core::Tr("Check new password: "),
                             core::Tr("No new password: give --new-key-file FILE")});
    if (password.Empty()) {
        throw PasswordError(core::Tr("No new password was given"));
    }
    return FromTypedText(password);
}

}  // namespace

key::Key ObtainKey(const PasswordOptions& options, bool confirm) {
    // The temporary password lives until DeriveKey has returned, so its bytes stay valid for the
    // call and are released right after it.
    return key::DeriveKey(ObtainPassword(options, confirm).Text());
}

core::SecretText ObtainPasswordText(const PasswordOptions& options) {
    return ObtainPassword(options, false);
}

key::Key ObtainNewKey(const std::string& keyFile) {
    return key::DeriveKey(ObtainNewPassword(keyFile).Text());
}

std::string ObtainSecretLine(const std::string& what) {
    core::SecretText line;
    if (isatty(STDIN_FILENO)) {
        // Translators: the prompt for a record's field typed on the terminal: "Login: ".
        line = AskOnTerminal(false, {core::Fill(core::Tr("%1: "), {what}), "",
                                     core::Fill(core::Tr("No %1"), {what})});
    } else if (!ReadLine(line)) {
        throw PasswordError(core::Fill(core::Tr("No %1 on standard input"), {what}));
    }
    return line.Text();
}

core::SecretText ObtainEntryPassword(bool fromStdin, bool allowEmpty) {
    core::SecretText password;
    if (fromStdin) {
        // A line that is not there (the safe's password took the only one) must not
        // become an empty password: that would erase the record's.
        if (!ReadLine(password)) {
            throw PasswordError(core::Tr("No record password on standard input"));
        }
        if (password.Empty() && !allowEmpty) {
            throw PasswordError(
                core::Tr("The record password on standard input is an empty line; give "
                         "--empty-entry-password to store an empty password"));
        }
    } else {
        password =
            AskOnTerminal(true, {core::Tr("Record password: "), core::Tr("Check record password: "),
                                 core::Tr("No record password: give --entry-password-stdin")});
    }
    // FromTypedText is not used here because its message advises a key file, which is no source
    // for a record's password.
    auto bytes = core::Utf8ToCp1251(password.Text());
    if (!bytes) {
        throw PasswordError(core::Tr(
            "The record's password holds a character that code page Windows-1251 cannot hold"));
    }
    return core::SecretText(std::move(*bytes));
}

}  // namespace quenzel::cli
