#include "cli/CliFeedback.h"

#include <unistd.h>

#include <cstdio>

#include "cli/Interrupt.h"
#include "core/Errors.h"
#include "core/EscapeControls.h"

namespace quenzel::cli {

CliFeedback::CliFeedback() : barEnabled_(isatty(STDERR_FILENO) == 1) {}

CliFeedback::~CliFeedback() {
    ClearBar();
}

void CliFeedback::ClearBar() {
    if (barShown_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        barShown_ = false;
        lastPercent_ = -1;
    }
}

void CliFeedback::LogLine(const std::string& text) {
    ClearBar();
    const std::string line = core::EscapeControls(text);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void CliFeedback::SetFileProgress(int64_t maximum, int64_t position) {
    if (!barEnabled_ || maximum <= 0) {
        return;
    }
    const int percent = static_cast<int>(position * 100 / maximum);
    if (percent == lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", counter_.c_str(), filled,
                 "##############################", kWidth - filled, "", percent);
    std::fflush(stderr);
    barShown_ = true;
}

void CliFeedback::Pump() {
    if (Interrupted()) {
        throw core::EInterrupted();
    }
}

}  // namespace quenzel::cli
