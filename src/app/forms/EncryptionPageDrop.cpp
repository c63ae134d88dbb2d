#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <optional>

#include "app/TextBridge.h"
#include "app/forms/EncryptionPage.h"

namespace quenzel::app {

namespace {

struct DropTarget {
    QString folder;
    QString file;  // empty when a folder was dropped
};

// Whatever the drag allows, we only look: a move would let the source delete its
// items once we accept.
Qt::DropAction LookingAction(Qt::DropActions possible) {
    if (possible & Qt::LinkAction) {
        return Qt::LinkAction;
    }
    if (possible & Qt::CopyAction) {
        return Qt::CopyAction;
    }
    return Qt::IgnoreAction;
}

// Local folders and regular files on one file system; the place that shows them
// is the one item's folder, or for several items the deepest folder holding them all.
std::optional<DropTarget> TargetOf(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().isEmpty()) {
        return std::nullopt;
    }
    const QList<QUrl> urls = data->urls();
    std::optional<dev_t> device;
    QStringList parents;
    DropTarget target;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
            return std::nullopt;
        }
        const QString path = QDir::cleanPath(url.toLocalFile());
        struct stat st {};
        // Links, devices and the like are never shown, so there is nothing to select.
        if (lstat(ToFileBytes(path).c_str(), &st) != 0 ||
            !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
            return std::nullopt;
        }
        if (device && *device != st.st_dev) {
            return std::nullopt;  // several drives: no one place to show
        }
        device = st.st_dev;
        if (urls.size() == 1) {
            if (S_ISDIR(st.st_mode)) {
                target.folder = path;
            } else {
                target.folder = QFileInfo(path).path();
                target.file = path;
            }
            return target;
        }
        parents << QFileInfo(path).path();
    }
    QStringList common = parents.first().split(QLatin1Char('/'));
    for (const QString& parent : parents) {
        const QStringList parts = parent.split(QLatin1Char('/'));
        qsizetype same = 0;
        while (same < common.size() && same < parts.size() && common[same] == parts[same]) {
            ++same;
        }
        common.resize(same);
    }
    target.folder = common.join(QLatin1Char('/'));
    if (target.folder.isEmpty()) {
        target.folder = QStringLiteral("/");
    }
    return target;
}

bool Within(const QString& path, const QString& root) {
    const QString clean = QDir::cleanPath(root);
    return path == clean || path.startsWith(clean.endsWith(QLatin1Char('/')) ? clean : clean + '/');
}

}  // namespace

Qt::DropAction EncryptionPage::DropActionFor(const QMimeData* data, Qt::DropActions possible) {
    const Qt::DropAction action = LookingAction(possible);
    return TargetOf(data) ? action : Qt::IgnoreAction;
}

void EncryptionPage::SelectDropped(const QMimeData* data) {
    const auto target = TargetOf(data);
    if (!target) {
        return;
    }
    // The tree shows one drive; a folder elsewhere needs its own drive chosen first.
    if (!Within(target->folder, DriveComboBox1->currentText())) {
        int best = -1;
        for (int i = 0; i < DriveComboBox1->count(); ++i) {
            const QString root = DriveComboBox1->itemText(i);
            if (Within(target->folder, root) &&
                (best < 0 || root.size() > DriveComboBox1->itemText(best).size())) {
                best = i;
            }
        }
        if (best >= 0) {
            DriveComboBox1->setCurrentIndex(best);
        }
    }
    SelectFolder(target->folder);
    droppedFile_ = target->file;
    connect(fileModel_, &QFileSystemModel::directoryLoaded, this,
            &EncryptionPage::SelectDroppedFile, Qt::UniqueConnection);
    SelectDroppedFile();
}

void EncryptionPage::SelectDroppedFile() {
    if (droppedFile_.isEmpty()) {
        return;
    }
    const QModelIndex index = fileModel_->index(droppedFile_);
    if (!index.isValid()) {
        return;  // its folder is still loading
    }
    if (index.parent() == FileListBox->rootIndex()) {
        FileListBox->setCurrentIndex(index);
        FileListBox->scrollTo(index);
    }
    droppedFile_.clear();
}

}  // namespace quenzel::app
