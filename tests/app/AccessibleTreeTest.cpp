#include <gtest/gtest.h>

#include <QAccessible>
#include <QToolButton>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/forms/TForm2.h"
#include "app/forms/TForm3.h"
#include "app/forms/TfrmKeygen.h"
#include "support/FakeDialogs.h"

namespace quenzel::app {
namespace {

using namespace quenzel::testing;

// What a screen reader lands on and acts upon; lines of a list or tree are named
// by their own text, static texts are what they say.
bool Interactive(QAccessible::Role role) {
    static const std::set<QAccessible::Role> kRoles = {
        QAccessible::PushButton,  QAccessible::CheckBox,     QAccessible::RadioButton,
        QAccessible::ComboBox,    QAccessible::EditableText, QAccessible::SpinBox,
        QAccessible::List,        QAccessible::Tree,         QAccessible::Table,
        QAccessible::ProgressBar, QAccessible::PageTab,      QAccessible::MenuItem,
        QAccessible::PopupMenu,   QAccessible::ButtonMenu,   QAccessible::ButtonDropDown,
        QAccessible::Slider,
    };
    return kRoles.count(role) != 0;
}

std::string Describe(QAccessibleInterface* node) {
    std::string text = std::to_string(static_cast<int>(node->role()));
    if (QObject* object = node->object()) {
        text += std::string(" ") + object->metaObject()->className() + " " +
                object->objectName().toStdString();
    }
    return text;
}

// Every interactive object under root without a name, hidden pages included.
std::vector<std::string> Unnamed(QObject* root) {
    std::vector<std::string> unnamed;
    std::function<void(QAccessibleInterface*, const std::string&)> walk =
        [&](QAccessibleInterface* node, const std::string& path) {
            const std::string here = path + " / " + Describe(node);
            if (Interactive(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()) {
                unnamed.push_back(here);
            }
            const QAccessible::Role role = node->role();
            if (role == QAccessible::List || role == QAccessible::Tree ||
                role == QAccessible::Table) {
                return;  // lines, named by their text
            }
            for (int i = 0; i < node->childCount(); ++i) {
                if (QAccessibleInterface* child = node->child(i)) {
                    walk(child, here);
                }
            }
        };
    walk(QAccessible::queryAccessibleInterface(root), "");
    return unnamed;
}

QAccessibleInterface* Node(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// A screen reader can tell every control apart, and never reads a password out
// unless the user chose to show it.
TEST(AccessibleTree, EveryControlIsNamedAndNoPasswordIsSpoken) {
    FakeDialogs dialogs;
    TForm2 form(dialogs);
    TForm3 setup(dialogs);
    TfrmKeygen keygen(dialogs);
    for (QWidget* window : std::vector<QWidget*>{&form, &setup, &keygen}) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_EQ(Unnamed(window), std::vector<std::string>{});
    }

    QLineEdit* recordPassword = form.SafePage1->Edit[3];
    for (QLineEdit* box : {recordPassword, setup.Edit1, setup.Edit2}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_TRUE(Node(box)->state().passwordEdit);
    }
    // Asked to show it, the record's password is plain text.
    auto* show = form.findChild<QToolButton*>(QStringLiteral("Edit3Show"));
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(Node(show)->text(QAccessible::Name), QStringLiteral("Show password"));
    show->click();
    EXPECT_FALSE(Node(recordPassword)->state().passwordEdit);
    show->click();
    EXPECT_TRUE(Node(recordPassword)->state().passwordEdit);

    // The flat buttons choosing the safe's inner pages are page tabs, the shown one selected.
    for (int index : {0, 1}) {
        auto* button = form.findChild<QToolButton*>(QStringLiteral("PageButton%1").arg(index));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(Node(button)->role(), QAccessible::PageTab);
        EXPECT_EQ(Node(button)->state().selected, index == 0);
    }

    // Captions name their boxes; a bare word of a command has a sentence after it.
    EXPECT_EQ(Node(form.SafePage1->Edit[1])->text(QAccessible::Name), QStringLiteral("Title:"));
    EXPECT_EQ(Node(form.EncryptionPage1->ProgressBar2)->text(QAccessible::Name),
              QStringLiteral("Total progress:"));
    EXPECT_EQ(Node(keygen.UpDown1)->text(QAccessible::Name), QStringLiteral("Password length:"));
    QWidget* setPassword = form.EncryptionPage1->ToolBar1->widgetForAction(
        form.findChild<QAction*>(QStringLiteral("Submit1")));
    EXPECT_EQ(Node(setPassword)->text(QAccessible::Description),
              QStringLiteral("Use this password for enciphering"));
}

}  // namespace
}  // namespace quenzel::app
