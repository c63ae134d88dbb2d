#pragma once

#include <QMenu>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

namespace quenzel::app {

// "Pen drives and USB disks": its "Encipher" and "Decipher" submenus list the
// removable drives, rebuilt whenever a drive is mounted or unmounted. Choosing
// one calls the handler with the drive's root.
class DriveMenus : public QObject {
    Q_OBJECT

  public:
    using Source = std::function<std::vector<std::string>()>;
    using Handler = std::function<void(const std::string& root)>;

    // Adds the submenu to menu.
    DriveMenus(QMenu* menu, Handler encipher, Handler decipher);

    // Refills both submenus from the drive source (the removable drives).
    void Rebuild();
    void SetSource(Source source) { source_ = std::move(source); }

    QMenu* pens = nullptr;
    QMenu* pense = nullptr;
    QMenu* pensd = nullptr;

  private:
    Source source_;
    Handler encipher_;
    Handler decipher_;
};

}  // namespace quenzel::app
