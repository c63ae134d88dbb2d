#pragma once

#include <cstdint>
#include <string>

#include "core/Feedback.h"

namespace quenzel::cli {

// Log lines on stdout; a progress bar on stderr only when it is a terminal.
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

    bool barEnabled_;
    bool barShown_ = false;
    std::string counter_;
    int lastPercent_ = -1;
};

}  // namespace quenzel::cli
