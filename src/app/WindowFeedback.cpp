#include "app/WindowFeedback.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextCursor>
#include <QTime>
#include <QTimer>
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

namespace {

// Lines logged before the pane had its size (the start-up action runs before the
// window is shown) were scrolled to in a pane of another width: once it is laid
// out anew, the newest line is brought back into view.
class NewestLineKeeper : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto* log = static_cast<QPlainTextEdit*>(watched);
            // After the pane's own handling, which wraps the lines anew.
            QTimer::singleShot(0, log, [log] { ShowNewestLine(*log); });
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void SetUpLog(QPlainTextEdit& log) {
    log.setReadOnly(true);
    // A caret the keyboard moves, line by line, for a screen reader to follow.
    log.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    log.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // paths have no blanks
    log.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log.installEventFilter(new NewestLineKeeper(&log));
}

// The caret at the end shows the newest line's end; a line taller than the pane
// is then scrolled back to show its start, with the time.
void ShowNewestLine(QPlainTextEdit& log) {
    log.moveCursor(QTextCursor::End);
    log.ensureCursorVisible();
    QTextCursor lineStart = log.textCursor();
    lineStart.movePosition(QTextCursor::StartOfBlock);
    const int above = log.cursorRect(lineStart).top();
    if (above < 0) {
        const int lineHeight = log.fontMetrics().lineSpacing();
        QScrollBar* bar = log.verticalScrollBar();
        bar->setValue(bar->value() - (-above + lineHeight - 1) / lineHeight);
    }
}

QString LogLineText(const QTime& time, const QString& text) {
    return time.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" >  ") + text;
}

void WindowFeedback::LogLine(const std::string& text) {
    w_.log->appendPlainText(
        LogLineText(QTime::currentTime(), FromFileBytes(core::EscapeControls(text))));
    ShowNewestLine(*w_.log);
}

void WindowFeedback::ClearLog() {
    w_.log->clear();
}

namespace {

// A text too wide for its panel would show cut off: a count as another number,
// a status (longer in some languages) as half a word. The panel grows to it.
void ShowWhole(QLabel& panel, const std::string& text) {
    panel.setText(FromFileBytes(text));
    const int needed = panel.minimumSizeHint().width();
    if (needed > panel.width()) {
        panel.setFixedWidth(needed);
    }
}

}  // namespace

void WindowFeedback::SetCounterText(const std::string& text) {
    ShowWhole(*w_.counterPanel, text);
}

void WindowFeedback::SetStatusText(const std::string& text) {
    ShowWhole(*w_.statusPanel, text);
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
