// The application's set-up, and the splash form: closed by a click or a
// key only while no status shows.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/FrmSplsh.h"

TEST(Splash, ClosesOnClickOrKeyOnlyWithoutStatus) {
    TSplashForm splash;
    splash.SetProductName("Quorrel");
    splash.SetStatus("Initializing...");
    splash.show();
    QTest::mouseClick(&splash, Qt::LeftButton);
    QTest::keyClick(&splash, Qt::Key_Space);
    EXPECT_TRUE(splash.isVisible());  // start-up: the user cannot close it

    splash.SetStatus("");
    // A click on one of its labels closes it too.
    QLabel* label = splash.findChildren<QLabel*>().front();
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(splash.isVisible());

    // As the About box it is modal and any key closes it.
    splash.setModal(true);
    splash.show();
    ASSERT_TRUE(splash.isVisible());
    QTest::keyClick(&splash, Qt::Key_A);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.result(), QDialog::Accepted);
    EXPECT_EQ(splash.ProductName(), "Quorrel");
}

// Qt's window system integration appends an application display name, once
// one is set, to every window's caption ("Quorrel - Untitled — Quorrel").
// Without one the display name follows the application name.
TEST(Application, SetsNoDisplayNameForCaptionsToCarry) {
    SetUpApplication("Quorrel");
    EXPECT_EQ(QApplication::applicationName(), "Quorrel");
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    QApplication::setApplicationName("Probe");
    EXPECT_EQ(QApplication::applicationDisplayName(), "Probe");
    QApplication::setApplicationName("Quorrel");
}
