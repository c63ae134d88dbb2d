#include "app/forms/CommandDescriptions.h"

#include <QAction>

namespace quenzel::app {

namespace {

struct Description {
    const char* action;
    const char* text;
};

constexpr Description kDescriptions[] = {
    {"Submit1", "Use this password for enciphering"},
    {"Reset1", "Forget the password in use"},
    {"Encipherselected1", "Encipher every file in the selected folder and the folders below it"},
    {"Decipherselected1", "Decipher every file in the selected folder and the folders below it"},
    {"ToolButton7", "Tell which files of the selected folder can be enciphered with this password"},
    {"ToolButton8", "Tell which files of the selected folder can be deciphered with this password"},
    {"ToolButton9", "Open the password safe with the password in use"},
    {"ToolButton11", "Save the records and close the password safe"},
    {"ToolButton12", "Add the fields as a new record"},
    {"ToolButton13", "Delete the selected record"},
    {"ToolButton14", "Replace the selected record with the fields"},
    {"ToolButton15", "Save the password safe under a new password"},
    {"Packsafe1", "Leave out the free slots of deleted records"},
    {"DeleteContainer1", "Delete the password safe's file"},
};

}  // namespace

void DescribeCommands(QObject* window) {
    for (const Description& description : kDescriptions) {
        if (auto* action = window->findChild<QAction*>(QString::fromLatin1(description.action))) {
            action->setToolTip(QString::fromLatin1(description.text));
        }
    }
}

}  // namespace quenzel::app
