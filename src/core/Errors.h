#pragma once

#include <stdexcept>
#include <string>

namespace quenzel::core {

// An OS failure on a file; the message names the file and the reason.
class EFileError : public std::runtime_error {
  public:
    EFileError(const std::string& path, const std::string& message, int code = 0)
        : std::runtime_error(message), path_(path), code_(code) {}

    // action is the whole message, marked with TrLater and translated here: the
    // path as %1, strerror(error) as %2, e.g. "Cannot open \"%1\": %2".
    static EFileError FromErrno(const std::string& action, const std::string& path, int error);

    // "Cannot open \"<path>\": it is in use by another program"
    static EFileError InUse(const std::string& path);
    bool IsInUse() const;

    const std::string& Path() const { return path_; }
    // The OS error number behind it, 0 when there is none.
    int Code() const { return code_; }

  private:
    std::string path_;
    int code_;
};

// The user (or a signal) asked the running command to stop.
class EInterrupted : public std::runtime_error {
  public:
    EInterrupted() : std::runtime_error("Interrupted") {}
};

}  // namespace quenzel::core
