/*
 * Sets the tool tips of the window's commands from a constant table. Each entry pairs an action's
 * object name with an untranslated sentence; DescribeCommands() looks the action up under the
 * window by that name and gives it the translated sentence. It must therefore run after the
 * actions have been created and named.
 */
#include "app/forms/CommandDescriptions.h"

#include <QAction>

#include "core/Translate.h"

namespace quenzel::app {

namespace {

struct Description {
    const char* action;
    const char* text;
};

// The first column must match the action's object name exactly, letter case included. The table is
// constexpr, so it holds the source texts only and translation waits for DescribeCommands().
constexpr Description kDescriptions[] = {
    // Translators: tool tips of the commands' buttons and menu entries.
    {"Submit1", core::TrLater("Use this password for enciphering")},
    {"Reset1", core::TrLater("Forget the password in use")},
    {"Encipherselected1",
     core::TrLater("Encipher every file in the selected folder and the folders below it")},
    {"Decipherselected1",
     core::TrLater("Decipher every file in the selected folder and the folders below it")},
    {"ToolButton7",
     core::TrLater("Tell which files of the selected folder can be enciphered with this password")},
    {"ToolButton8",
     core::TrLater("Tell which files of the selected folder can be deciphered with this password")},
    {"ToolButton9", core::TrLater("Open the password safe with the password in use")},
    {"ToolButton11", core::TrLater("Save the records and close the password safe")},
    {"ToolButton12", core::TrLater("Add the fields as a new record")},
    {"ToolButton13", core::TrLater("Delete the selected record")},
    {"ToolButton14", core::TrLater("Replace the selected record with the fields")},
    {"ToolButton15", core::TrLater("Save the password safe under a new password")},
    {"Packsafe1", core::TrLater("Leave out the free slots of deleted records")},
    {"DeleteContainer1", core::TrLater("Delete the password safe's file")},
};

}  // namespace

void DescribeCommands(QObject* window) {
    for (const Description& description : kDescriptions) {
        // The search goes through all levels below window, not just its direct children. A name
        // that finds no action is skipped silently, so renaming an action without changing the
        // table loses its tool tip with no error.
        if (auto* action = window->findChild<QAction*>(QString::fromLatin1(description.action))) {
            action->setToolTip(QString::fromUtf8(core::Tr(description.text)));
        }
    }
}

}  // namespace quenzel::app
