/*
 * Shows a run on the console, with log lines on stdout and a progress bar on stderr. As both may
 * be the same terminal, the bar is wiped before a line is written and the lines are flushed before
 * a bar is drawn. Pump is where waiting lines get a chance to go out and where an interrupt
 * becomes an exception.
 */
#include "cli/CliFeedback.h"

#include <unistd.h>

#include <cstdio>

#include "cli/Interrupt.h"
#include "core/Errors.h"
#include "core/EscapeControls.h"

namespace quenzel::cli {

namespace {

constexpr std::chrono::milliseconds kFlushEvery{200};

}  // namespace

CliFeedback::CliFeedback()
    : barEnabled_(isatty(STDERR_FILENO) == 1),
      linesToTerminal_(isatty(STDOUT_FILENO) == 1),
      lastFlush_(std::chrono::steady_clock::now()) {}

CliFeedback::~CliFeedback() {
    ClearBar();
    std::fflush(stdout);
}

void CliFeedback::FlushLinesWhenDue() {
    const auto now = std::chrono::steady_clock::now();
    // The time is looked at only when a line is logged or Pump is called, so a line may wait
    // longer than kFlushEvery; the destructor flushes the rest.
    if (linesToTerminal_ || now - lastFlush_ >= kFlushEvery) {
        std::fflush(stdout);
        lastFlush_ = now;
    }
}

void CliFeedback::ClearBar() {
    if (barShown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        barShown_ = false;
        // Forgets the drawn percentage, so that the next report draws the bar again even if it has
        // not moved.
        lastPercent_ = -1;
    }
}

void CliFeedback::LogLine(const std::string& text) {
    ClearBar();
    const std::string line = core::EscapeControls(text);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    FlushLinesWhenDue();
}

void CliFeedback::SetFileProgress(int64_t maximum, int64_t position) {
    if (!barEnabled_ || maximum <= 0) {
        return;
    }
    const int percent = static_cast<int>(position * 100 / maximum);
    // Spares the terminal a redraw for each block of a large file; a new counter text also waits
    // for the next change of percentage.
    if (percent == lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    std::fflush(stdout);  // the lines before the bar
    constexpr int kWidth = 30;
    // Position 450 of 1000 is 45 percent: 45 * 30 / 100 gives 13 marks, and 17 spaces fill the
    // width.
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", counter_.c_str(), filled,
                 "##############################", kWidth - filled, "", percent);
    std::fflush(stderr);
    barShown_ = true;
}

void CliFeedback::Pump() {
    FlushLinesWhenDue();
    if (Interrupted()) {
        throw core::EInterrupted();
    }
}

}  // namespace quenzel::cli
