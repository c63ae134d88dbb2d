#pragma once

#include <string>

#include "core/Feedback.h"

namespace quenzel::core {

// Reports go nowhere: for work whose reports nobody reads (benchmarks, fuzzing).
class NullFeedback : public Feedback {
  public:
    void LogLine(const std::string&) override {}
    void ClearLog() override {}
    void SetCounterText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void SetFileProgress(int64_t, int64_t) override {}
    void SetTotalProgress(int64_t, int64_t) override {}
    void Pump() override {}
};

}  // namespace quenzel::core
