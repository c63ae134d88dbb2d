#include "app/WindowFeedback.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextCursor>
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

void SetUpLog(QPlainTextEdit& log) {
    log.setReadOnly(true);
    log.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // paths have no blanks
    log.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    // The caret at the end shows the newest line's end; a line taller than the
    // pane is then scrolled back to show its start, with the time.
    QPlainTextEdit& log = *w_.log;
    log.moveCursor(QTextCursor::End);
    log.ensureCursorVisible();
    QTextCursor lineStart = log.textCursor();
    lineStart.movePosition(QTextCursor::StartOfBlock);
    const int above = log.cursorRect(lineStart).top();
    if (above < 0) {
        QScrollBar* bar = log.verticalScrollBar();
        bar->setValue(bar->value() - (-above + log.fontMetrics().lineSpacing() - 1) /
                                         log.fontMetrics().lineSpacing());
    }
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
