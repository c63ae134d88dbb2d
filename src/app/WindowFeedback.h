#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "core/Feedback.h"

namespace quenzel::app {

// Sets a bar to a 64-bit range, scaled down when it passes the bar's int range;
// a maximum of 0 gives an empty, still bar.
void SetProgress(QProgressBar& bar, int64_t maximum, int64_t position);

// The log pane: read-only, long lines wrapped at its width, one scroll bar,
// the vertical one, always there; laid out anew, it shows the newest line again.
void SetUpLog(QPlainTextEdit& log);

// Scrolls the log to its newest line, the start of that line in view.
void ShowNewestLine(QPlainTextEdit& log);

// "hh:mm:ss >  text" with the given time.
QString LogLineText(const QTime& time, const QString& text);

// The main window's log, status panels and progress bars as the commands see them.
class WindowFeedback : public core::Feedback {
  public:
    struct Widgets {
        QPlainTextEdit* log;
        QLabel* counterPanel;
        QLabel* statusPanel;
        QProgressBar* fileProgress;
        QProgressBar* totalProgress;
    };

    explicit WindowFeedback(const Widgets& widgets) : w_(widgets) {}

    void LogLine(const std::string& text) override;
    void ClearLog() override;
    void SetCounterText(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void SetFileProgress(int64_t maximum, int64_t position) override;
    void SetTotalProgress(int64_t maximum, int64_t position) override;
    void Pump() override;

  private:
    Widgets w_;
};

}  // namespace quenzel::app
