#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QWindow>

namespace quenzel::app {

// Puts a secret on the clipboard and takes it off again after a delay, or when
// asked (the program ends): but only while the clipboard still holds it, so
// whatever the user copied since stays.
//
// Taking it off means offering empty text in its place. A plain clear gives up
// the selection, and a desktop's clipboard manager then offers the copy it saved
// of it; a compositor also ignores a selection set by a client without the
// keyboard focus, so while none of the program's windows has the focus the
// clear waits until one has it again. The secret carries the hint by which clipboard
// histories leave an entry out.
class ClipboardGuard : public QObject {
    Q_OBJECT

  public:
    static constexpr int kDefaultDelayMs = 20000;
    // The MIME type and value of the hint, as KDE's Klipper defined them.
    static constexpr const char* kSecretHintFormat = "x-kde-passwordManagerHint";
    static constexpr const char* kSecretHintValue = "secret";

    explicit ClipboardGuard(QObject* parent = nullptr);
    ~ClipboardGuard() override;

    void Copy(const QString& text);
    // At once while a window of the program has the focus, else when one gets it.
    void Clear();
    // At once, focused or not: the program ends, no window will get the focus.
    void ClearNow();
    void SetDelay(int milliseconds) { delayMs_ = milliseconds; }
    bool Deferred() const { return deferred_; }

  signals:
    // The clear waits for a window of the program to get the focus.
    void ClearDeferred();
    // The waiting clear ran; replaced is false when the clipboard no longer held
    // the secret (something else was copied meanwhile).
    void DeferredClearDone(bool replaced);

  private:
    // True when the secret was still there and is replaced now.
    bool Replace();
    void Forget();
    void OnFocusWindowChanged(QWindow* window);

    QTimer timer_;
    QString copied_;
    int delayMs_ = kDefaultDelayMs;
    bool deferred_ = false;
};

}  // namespace quenzel::app
