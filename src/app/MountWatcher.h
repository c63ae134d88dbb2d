#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "platform/MountWatch.h"

namespace quenzel::app {

// Signals whenever a drive is mounted or unmounted.
class MountWatcher : public QObject {
    Q_OBJECT

  public:
    explicit MountWatcher(QObject* parent = nullptr);

  signals:
    void Changed();

  private:
    platform::MountWatch watch_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quenzel::app
