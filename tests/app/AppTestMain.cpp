#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "app/AppFont.h"
#include "support/TempDir.h"

// Widgets need one QApplication for the whole run; nothing is ever shown on a
// screen, and the app folder is a temporary one, never the user's.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    quenzel::testing::TempDir home;
    setenv("QUENZEL_HOME", home.Path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    quenzel::app::UseApplicationFont();  // as the program does
    return RUN_ALL_TESTS();
}
