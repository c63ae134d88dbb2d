#include "app/ClipboardGuard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quenzel::app {

ClipboardGuard::ClipboardGuard(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &ClipboardGuard::Clear);
}

ClipboardGuard::~ClipboardGuard() {
    Clear();
}

void ClipboardGuard::Copy(const QString& text) {
    Forget();
    copied_ = text;
    QGuiApplication::clipboard()->setText(text);
    timer_.start(delayMs_);
}

void ClipboardGuard::Clear() {
    timer_.stop();
    if (copied_.isEmpty()) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->text() == copied_) {
        clipboard->clear();
    }
    Forget();
}

// Our copy of the secret is overwritten before it is let go.
void ClipboardGuard::Forget() {
    copied_.fill(QChar(u'\0'));
    copied_.clear();
}

}  // namespace quenzel::app
