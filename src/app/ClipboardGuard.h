#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace quenzel::app {

// Puts a secret on the clipboard and takes it off again after a delay, or when
// asked (the program ends): but only while the clipboard still holds it, so
// whatever the user copied since stays.
class ClipboardGuard : public QObject {
    Q_OBJECT

  public:
    static constexpr int kDefaultDelayMs = 20000;

    explicit ClipboardGuard(QObject* parent = nullptr);
    ~ClipboardGuard() override;

    void Copy(const QString& text);
    void Clear();
    void SetDelay(int milliseconds) { delayMs_ = milliseconds; }

  private:
    void Forget();

    QTimer timer_;
    QString copied_;
    int delayMs_ = kDefaultDelayMs;
};

}  // namespace quenzel::app
