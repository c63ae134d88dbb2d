/*
 * Remembers the text last copied and blanks the clipboard only if it still holds that text. The
 * timer and the focus handler both lead to Clear, which without a focused window merely sets
 * deferred_ and leaves the rest to the next focus change. ClearNow and the destructor skip that
 * wait.
 */
#include "app/ClipboardGuard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quenzel::app {

ClipboardGuard::ClipboardGuard(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ClipboardGuard::Clear);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &ClipboardGuard::OnFocusWindowChanged);
}

ClipboardGuard::~ClipboardGuard() {
    ClearNow();
}

void ClipboardGuard::Copy(const QString& text) {
    // Also cancels a clear still waiting for the previous text; the new one gets the full delay.
    Forget();
    copied_ = text;
    auto* data = new QMimeData;
    // The hint first: a manager that looks only at the first type offered skips it.
    data->setData(QString::fromLatin1(kSecretHintFormat), QByteArray(kSecretHintValue));
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
    timer_.start(delayMs_);
}

void ClipboardGuard::Clear() {
    timer_.stop();
    if (copied_.isEmpty()) {
        return;
    }
    if (!QGuiApplication::focusWindow()) {
        // Announced once, however often Clear is called while waiting.
        if (!deferred_) {
            deferred_ = true;
            emit ClearDeferred();
        }
        return;
    }
    // Read first, because Replace resets the flag through Forget.
    const bool wasDeferred = deferred_;
    const bool replaced = Replace();
    if (wasDeferred) {
        emit DeferredClearDone(replaced);
    }
}

void ClipboardGuard::ClearNow() {
    timer_.stop();
    if (!copied_.isEmpty()) {
        Replace();
    }
}

bool ClipboardGuard::Replace() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool holdsSecret = clipboard && clipboard->text() == copied_;
    if (holdsSecret) {
        clipboard->setText(QString());
    }
    Forget();
    return holdsSecret;
}

// The window is null when the focus leaves the program, which must not trigger the clear.
void ClipboardGuard::OnFocusWindowChanged(QWindow* window) {
    if (deferred_ && window) {
        Clear();
    }
}

// Our copy of the secret is overwritten before it is let go.
void ClipboardGuard::Forget() {
    deferred_ = false;
    copied_.fill(QChar(u'\0'));
    copied_.clear();
}

}  // namespace quenzel::app
