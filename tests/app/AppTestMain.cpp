#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// Widgets need one QApplication for the whole run; nothing is ever shown on a screen.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
