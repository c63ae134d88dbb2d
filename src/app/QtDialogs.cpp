/*
 * Shows questions, notices and file pickers as modal Qt dialogs, each holding its caller in a
 * nested event loop until it is answered. Texts and paths arrive as file-system bytes and become
 * QStrings on the way in; a picked path is turned back into bytes on the way out. Confirm alone
 * records its box in question_, which lets WithdrawQuestion close it from code that runs inside
 * that loop.
 */
#include "app/QtDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <utility>

#include "app/TextBridge.h"

namespace quenzel::app {

namespace {

const QString kCaption = QStringLiteral("Quenzel");

}  // namespace

// Joins the parts in pairs: "Keys|*.key|All|*" becomes "Keys (*.key);;All (*)". A last part
// without a partner is dropped, and text without a bar comes back as it is.
QString FileDialogFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    if (parts.size() < 2) {
        return parts.value(0);
    }
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        entries << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
    }
    return entries.join(QStringLiteral(";;"));
}

void QtDialogs::ShowNotice(const std::string& text, uint8_t kind) {
    static const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning,
                                              QMessageBox::Critical};
    // kind is the index into icons, so only 0 to 2 may pass; a higher one shows no box.
    if (kind > 2) {
        return;
    }
    QMessageBox box(icons[kind], kCaption, FromFileBytes(text), QMessageBox::Ok, owner_);
    box.exec();
}

void QtDialogs::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, kCaption, FromFileBytes(text), QMessageBox::Ok, owner_);
    box.exec();
}

bool QtDialogs::Confirm(const std::string& question) {
    QMessageBox box(QMessageBox::Question, kCaption, FromFileBytes(question),
                    QMessageBox::Yes | QMessageBox::No, owner_);
    // Enter alone answers No.
    box.setDefaultButton(QMessageBox::No);
    // Another Confirm can open inside this one's event loop, so the outer box is remembered here
    // and put back once this one is answered.
    const QPointer<QMessageBox> outer = std::exchange(question_, &box);
    const int answer = box.exec();
    question_ = outer;
    return answer == QMessageBox::Yes;
}

void QtDialogs::WithdrawQuestion() {
    if (question_) {
        // Ends the exec in Confirm with No, so that call returns false. Only the innermost
        // question is closed; an outer one stays open.
        question_->done(QMessageBox::No);
    }
}

core::Answer QtDialogs::AskYesNoCancel(const std::string& question) {
    const auto answer = QMessageBox::question(
        owner_, kCaption, FromFileBytes(question),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        return core::Answer::Yes;
    }
    // Cancel also stands for a box closed without a button being chosen.
    return answer == QMessageBox::No ? core::Answer::No : core::Answer::Cancel;
}

std::optional<std::string> QtDialogs::PickOpenFile(const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& startFolder) {
    return Pick(QFileDialog::AcceptOpen, title, filter, startFolder, "");
}

std::optional<std::string> QtDialogs::PickSaveFile(const std::string& title,
                                                   const std::string& filter,
                                                   const std::string& startFolder,
                                                   const std::string& defaultExtension) {
    return Pick(QFileDialog::AcceptSave, title, filter, startFolder, defaultExtension);
}

// The picker itself adds the default extension, so that the name it gives is
// the one that will really be written. An existing file is replaced without a
// question: the key is written atomically, and the user named the file.
std::optional<std::string> QtDialogs::Pick(QFileDialog::AcceptMode mode, const std::string& title,
                                           const std::string& filter,
                                           const std::string& startFolder,
                                           const std::string& defaultExtension) {
    QFileDialog picker(owner_, FromFileBytes(title), FromFileBytes(startFolder),
                       FileDialogFilter(filter));
    picker.setAcceptMode(mode);
    // Opening accepts only a file that exists; saving must also accept a new name.
    picker.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    picker.setDefaultSuffix(FromFileBytes(defaultExtension));
    picker.setOption(QFileDialog::DontConfirmOverwrite);
    if (picker.exec() != QDialog::Accepted || picker.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString file = picker.selectedFiles().constFirst();
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return ToFileBytes(file);
}

}  // namespace quenzel::app
