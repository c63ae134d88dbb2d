#pragma once

#include <cstdint>
#include <string>

namespace quenzel::core {

// What a long command reports while it runs: the log, the status bar's two
// panels, the two progress bars, and a chance for the front end to handle its
// pending events. The window, the command line and the tests each implement it.
class Feedback {
  public:
    virtual ~Feedback() = default;

    virtual void LogLine(const std::string& text) = 0;
    virtual void ClearLog() = 0;
    virtual void SetCounterText(const std::string& text) = 0;  // status panel 0
    virtual void SetStatusText(const std::string& text) = 0;   // status panel 1
    // "Current file progress:" (bytes of the file being transformed).
    virtual void SetFileProgress(int64_t maximum, int64_t position) = 0;
    // "Total progress:" (files of a batch, or bytes of a single-file command).
    virtual void SetTotalProgress(int64_t maximum, int64_t position) = 0;
    // May throw to abandon the running command (the command line's Ctrl-C).
    virtual void Pump() = 0;
};

}  // namespace quenzel::core
