#pragma once

#include <string>

#include "core/Feedback.h"

namespace quenzel::bench {

// Reports go nowhere: the benchmarks time the work alone.
class NullFeedback : public core::Feedback {
  public:
    void LogLine(const std::string&) override {}
    void ClearLog() override {}
    void SetCounterText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void SetFileProgress(int64_t, int64_t) override {}
    void SetTotalProgress(int64_t, int64_t) override {}
    void Pump() override {}
};

}  // namespace quenzel::bench
