#include "app/WindowFeedback.h"

#include <QCoreApplication>
#include <QTime>
#include <climits>

#include "app/TextBridge.h"
#include "core/EscapeControls.h"

namespace quenzel::app {

void SetProgress(QProgressBar& bar, int64_t maximum, int64_t position) {
    if (maximum <= 0) {
        // Qt draws an empty range as a busy indicator, which would spin until the
        // next command; nothing to do shows as nothing done.
        bar.setRange(0, 1);
        bar.setValue(0);
        return;
    }
    int64_t scale = 1;
    if (maximum > INT_MAX) {
        scale = maximum / INT_MAX + 1;
    }
    bar.setRange(0, static_cast<int>(maximum / scale));
    bar.setValue(static_cast<int>(position / scale));
}

QString LogLineText(const QTime& time, const QString& text) {
    return time.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" >  ") + text;
}

void WindowFeedback::LogLine(const std::string& text) {
    w_.log->appendPlainText(
        LogLineText(QTime::currentTime(), FromFileBytes(core::EscapeControls(text))));
    if (w_.window->isVisible()) {
        w_.log->setFocus();
    }
    w_.log->moveCursor(QTextCursor::End);
    w_.log->ensureCursorVisible();
}

void WindowFeedback::ClearLog() {
    w_.log->clear();
}

void WindowFeedback::SetCounterText(const std::string& text) {
    w_.counterPanel->setText(FromFileBytes(text));
}

void WindowFeedback::SetStatusText(const std::string& text) {
    w_.statusPanel->setText(FromFileBytes(text));
}

void WindowFeedback::SetFileProgress(int64_t maximum, int64_t position) {
    SetProgress(*w_.fileProgress, maximum, position);
}

void WindowFeedback::SetTotalProgress(int64_t maximum, int64_t position) {
    SetProgress(*w_.totalProgress, maximum, position);
}

void WindowFeedback::Pump() {
    QCoreApplication::processEvents();
}

}  // namespace quenzel::app
