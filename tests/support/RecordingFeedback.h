/*
 * Stands in for the program's user interface in tests and remembers what it was told. Each call
 * updates the latest value or a list of its own kind, and also adds one line to a shared trace,
 * which alone shows the order between different kinds of call. Nothing here locks, so calls must
 * not overlap.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Feedback.h"

namespace quenzel::testing {

// Keeps everything a command reported, in order.
class RecordingFeedback : public core::Feedback {
  public:
    void LogLine(const std::string& text) override {
        log.push_back(text);
        trace.push_back("log " + text);
    }
    // Empties only log; trace keeps the earlier lines.
    void ClearLog() override {
        log.clear();
        ++clears;
        trace.push_back("clear");
    }
    void SetCounterText(const std::string& text) override {
        counter = text;
        counters.push_back(text);
        trace.push_back("counter " + text);
    }
    void SetStatusText(const std::string& text) override {
        status = text;
        statuses.push_back(text);
        trace.push_back("status " + text);
    }
    void SetFileProgress(int64_t maximum, int64_t position) override {
        fileMax = maximum;
        filePos = position;
        // Position comes first here, the reverse of the parameters: a maximum of 100 and position
        // 40 give "file 40/100".
        trace.push_back("file " + std::to_string(position) + "/" + std::to_string(maximum));
    }
    void SetTotalProgress(int64_t maximum, int64_t position) override {
        totalMax = maximum;
        totalPos = position;
        trace.push_back("total " + std::to_string(position) + "/" + std::to_string(maximum));
    }
    void Pump() override {
        ++pumps;
        trace.push_back("pump");
        // Runs last, so a hook that throws to stop the work still leaves this pump counted and
        // traced.
        if (onPump)
            onPump();
    }

    std::vector<std::string> log;
    std::vector<std::string> counters;
    std::vector<std::string> statuses;
    std::vector<std::string> trace;  // every call, in order
    std::string counter = "0/0";
    std::string status = "Waiting";
    int64_t fileMax = 1, filePos = 0, totalMax = 100, totalPos = 0;
    int clears = 0;
    int pumps = 0;
    std::function<void()> onPump;
};

}  // namespace quenzel::testing
