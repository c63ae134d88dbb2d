/*
 * Keeps two submenus, one per command, filled with the same list of drive roots. The constructor
 * builds the empty submenus and ties a mount watcher to Rebuild(), which empties both and asks the
 * replaceable source for the roots again. Each entry passes its root to the matching handler.
 */
#include "app/forms/DriveMenus.h"

#include <utility>

#include "app/MountWatcher.h"
#include "app/TextBridge.h"
#include "core/Translate.h"
#include "platform/RemovableDrives.h"

namespace quenzel::app {

DriveMenus::DriveMenus(QMenu* menu, Handler encipher, Handler decipher)
    : QObject(menu),
      source_([] { return platform::RemovableDriveRoots(); }),
      encipher_(std::move(encipher)),
      decipher_(std::move(decipher)) {
    // Translators: a submenu of removable drives; & marks its letter in the Ciphering menu.
    pens = menu->addMenu(QString::fromUtf8(core::Tr("&Pen drives and USB disks")));
    pens->setObjectName(QStringLiteral("pens"));
    pense = pens->addMenu(QString::fromUtf8(core::Tr("&Encipher")));
    pense->setObjectName(QStringLiteral("pense"));
    pensd = pens->addMenu(QString::fromUtf8(core::Tr("&Decipher")));
    pensd->setObjectName(QStringLiteral("pensd"));
    // The constructor itself lists no drives: entries appear with the first Rebuild(), from this
    // signal or from a caller.
    connect(new MountWatcher(this), &MountWatcher::Changed, this, &DriveMenus::Rebuild);
}

void DriveMenus::Rebuild() {
    // clear() also deletes the entries the menu owns, and their connections with them.
    pense->clear();
    pensd->clear();
    for (const std::string& root : source_()) {
        QString caption = FromFileBytes(root);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));  // no accelerator added
        // root is captured by value because the list it comes from is gone once the loop ends. The
        // handler gets these bytes, not the caption: a root "/media/A&B" has the caption
        // "/media/A&&B" but is passed on unchanged.
        connect(pense->addAction(caption), &QAction::triggered, this,
                [this, root] { encipher_(root); });
        connect(pensd->addAction(caption), &QAction::triggered, this,
                [this, root] { decipher_(root); });
    }
}

}  // namespace quenzel::app
