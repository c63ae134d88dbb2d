#include "cli/PasswordInput.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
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
        active_ = tcgetattr(fd_, &saved_) == 0;
        if (active_) {
            termios quiet = saved_;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            quiet.c_lflag |= ECHONL;
            tcsetattr(fd_, TCSAFLUSH, &quiet);
        }
    }
    ~EchoOff() {
        if (active_)
            tcsetattr(fd_, TCSAFLUSH, &saved_);
    }

  private:
    int fd_;
    bool active_;
    termios saved_{};
};

std::string Prompt(int tty, const std::string& label) {
    (void)!write(tty, label.data(), label.size());
    EchoOff echoOff(tty);
    std::string line;
    for (;;) {
        char ch;
        const ssize_t n = read(tty, &ch, 1);
        if (n < 0 && errno == EINTR) {
            if (Interrupted()) {
                core::SecureZero(line.data(), line.size());
                throw core::EInterrupted();
            }
            continue;
        }
        if (n <= 0 || ch == '\n') {
            break;
        }
        line += ch;
    }
    return line;
}

std::string AskOnTerminal(bool confirm, const std::string& label = "Password: ",
                          const std::string& checkLabel = "Check password: ") {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) {
        throw PasswordError(
            "No password: give --key-file FILE or --password-stdin (there is no terminal to ask "
            "on)");
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{tty};
    std::string first = Prompt(tty, label);
    if (confirm) {
        std::string second = Prompt(tty, checkLabel);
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
    std::string password = AskOnTerminal(true, "New password: ", "Check new password: ");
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

std::string ObtainEntryPassword(bool fromStdin) {
    std::string password;
    if (fromStdin) {
        std::getline(std::cin, password);
        StripLineEnd(password);
    } else {
        password = AskOnTerminal(true, "Record password: ", "Check record password: ");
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
