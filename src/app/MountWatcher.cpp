/*
 * Relays an exceptional condition on the mount watch's descriptor as the Changed signal; without a
 * descriptor, nothing is signalled.
 */
#include "app/MountWatcher.h"

namespace quenzel::app {

MountWatcher::MountWatcher(QObject* parent) : QObject(parent) {
    if (watch_.Descriptor() >= 0) {
        notifier_ =
            std::make_unique<QSocketNotifier>(watch_.Descriptor(), QSocketNotifier::Exception);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &MountWatcher::Changed);
    }
}

}  // namespace quenzel::app
