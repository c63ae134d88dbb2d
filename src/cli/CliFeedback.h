#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/Feedback.h"

namespace quenzel::cli {

// Log lines on stdout; a progress bar on stderr only when it is a terminal. Lines
// reach a terminal one by one; a file or a pipe gets them a few times a second
// (a batch of small files logs thousands a second) and all of them at the end.
class CliFeedback : public core::Feedback {
  public:
    CliFeedback();
    ~CliFeedback() override;

    void LogLine(const std::string& text) override;
    void ClearLog() override {}
    void SetCounterText(const std::string& text) override { counter_ = text; }
    void SetStatusText(const std::string&) override {}
    void SetFileProgress(int64_t maximum, int64_t position) override;
    void SetTotalProgress(int64_t, int64_t) override {}
    void Pump() override;  // throws core::EInterrupted after Ctrl-C

  private:
    void ClearBar();
    void FlushLinesWhenDue();

    bool barEnabled_;
    bool linesToTerminal_;
    std::chrono::steady_clock::time_point lastFlush_;
    bool barShown_ = false;
    std::string counter_;
    int lastPercent_ = -1;
};

}  // namespace quenzel::cli
