// The main menu: every item runs a command, F1 in a menu opened from the
// keyboard, and the About box.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "FormFixture.h"
#include "app/FrmSplsh.h"
#include "forms/HelpWindow.h"

// Every item of the menu bar and the tree popup runs a command; only the
// paste items wait for something to paste.
TEST_F(FormTest, EveryMenuItemRunsACommand) {
    MakeForm();
    TDesignForm& f = *form;
    QList<QAction*> items;
    const std::function<void(const QList<QAction*>&)> collect = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (a->isSeparator()) continue;
            if (a->menu()) collect(a->menu()->actions());
            else items << a;
        }
    };
    collect(f.menuBar()->actions());
    collect(f.TreePopup->actions());
    EXPECT_GE(items.size(), 50);
    for (QAction* a : items) {
        EXPECT_TRUE(TDesignForm::HasCommand(a)) << a->objectName().toStdString();
        const bool waits = a == f.cmdPasteCopy || a == f.cmdPasteRef;
        EXPECT_EQ(a->isEnabled(), !waits) << a->objectName().toStdString();
    }
    // The items keep their captions and shortcuts.
    EXPECT_EQ(f.cmdLookAt->text(), "Look &At");
    EXPECT_EQ(f.cmdLookAt->shortcut().toString(), "Ctrl+A");
    // The Level items still act.
    f.popCollapse->trigger();
    f.popLevel[0]->trigger();
    EXPECT_TRUE(f.Tree->FirstNode()->isExpanded());
}

// F1 while the menu bar is driven from the keyboard: help opens, and the
// bar lets go, so that the next letters do not open menus and run items.
TEST_F(FormTest, F1EndsTheMenuBarsKeyboardMode) {
    MakeForm();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const struct {
        const char* how;
        std::function<void()> open;
        int context;
    } kWays[] = {
        {"Alt+H, F1 in the open menu",
         [&] {
             QTest::keyClick(form.get(), Qt::Key_H, Qt::AltModifier);
             ASSERT_EQ(QApplication::activePopupWidget(), form->mnuHelp);
             QTest::keyClick(form->mnuHelp, Qt::Key_F1);
         },
         10},
        {"Alt alone, F1 on the highlighted title",
         [&] {
             QTest::keyClick(form->Tree, Qt::Key_Alt);
             ASSERT_EQ(form->focusWidget(), form->menuBar());
             QTest::keyClick(form->menuBar(), Qt::Key_F1);
         },
         70},
    };
    for (const auto& w : kWays) {
        form->Help()->hide();
        QApplication::setActiveWindow(form.get());
        form->Tree->setFocus();
        ASSERT_EQ(form->focusWidget(), form->Tree) << w.how;
        w.open();
        EXPECT_TRUE(form->Help()->isVisible()) << w.how;
        EXPECT_EQ(form->Help()->CurrentContext(), w.context) << w.how;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << w.how;
        EXPECT_EQ(form->focusWidget(), form->Tree) << w.how;
        EXPECT_EQ(form->menuBar()->activeAction(), nullptr) << w.how;
        // "f" then "n" would open File and run New.
        QApplication::setActiveWindow(form.get());
        QTest::keyClick(form->focusWidget(), Qt::Key_F);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << w.how;
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
}

TEST_F(FormTest, AboutComesUpInFrontOfAndCentredOnTheWindow) {
    MakeForm();
    form->setGeometry(50, 40, 500, 400);
    QApplication::processEvents();
    QPointer<TSplashForm> about = new TSplashForm();
    form->AboutForm = about;
    bool checked = false;
    QTimer::singleShot(100, about, [&] {
        checked = true;
        EXPECT_TRUE(about->isVisible());
        // A child window of the main window: transient for it, so the
        // window system keeps it in front.
        EXPECT_EQ(about->parentWidget(), form.get());
        EXPECT_TRUE(about->isWindow());
        ASSERT_TRUE(about->windowHandle());
        EXPECT_EQ(about->windowHandle()->transientParent(), form->windowHandle());
        const QPoint offset = about->geometry().center() - form->geometry().center();
        EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
        EXPECT_EQ(QApplication::activeWindow(), about.data());
        about->accept();
    });
    form->cmdAboutClick();
    EXPECT_TRUE(checked);
    ASSERT_TRUE(about);
    EXPECT_FALSE(about->isVisible());
    // Shown again, it comes up the same way.
    checked = false;
    QTimer::singleShot(100, about, [&] {
        checked = true;
        EXPECT_TRUE(about->isVisible());
        about->accept();
    });
    form->cmdAboutClick();
    EXPECT_TRUE(checked);
    form.reset();
    EXPECT_FALSE(about);  // the main window took it along
}
