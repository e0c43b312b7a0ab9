// The save-options dialog: what Format and Options write and read back, the
// All box, and which choice the dialog shows after OK, Cancel, Escape and
// the window's close button.
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "forms/FrmSave.h"
#include "forms/HelpWindow.h"

namespace {

// Runs the dialog modally and lets act play the user once it shows. A
// dialog that act left open is closed, so a failing test cannot hang.
int RunModal(TSaveForm& form, const std::function<void()>& act) {
    bool ran = false;
    QTimer::singleShot(0, &form, [&] {
        ran = true;
        act();
        if (form.isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            form.done(-1);
        }
    });
    const int result = form.exec();
    EXPECT_TRUE(ran);
    return result;
}

std::vector<QCheckBox*> DataBoxes(const TSaveForm& f) {
    return {f.Normals, f.Materials, f.TextureCoordinates, f.TextureNames};
}

// The states every option box must show for options that were written.
void ExpectBoxesShow(const TSaveForm& f, DWORD options) {
    const bool all = (options & D3DRMXOFSAVE_ALL) == D3DRMXOFSAVE_ALL;
    EXPECT_EQ(f.All->isChecked(), all);
    const struct {
        QCheckBox* box;
        DWORD flag;
    } boxes[] = {{f.Normals, D3DRMXOFSAVE_NORMALS},
                 {f.TextureCoordinates, D3DRMXOFSAVE_TEXTURECOORDINATES},
                 {f.Materials, D3DRMXOFSAVE_MATERIALS},
                 {f.TextureNames, D3DRMXOFSAVE_TEXTURENAMES},
                 {f.Templates, D3DRMXOFSAVE_TEMPLATES}};
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.box->objectName().toStdString());
        EXPECT_EQ(b.box->isChecked(), (options & b.flag) != 0);
        // Data boxes are locked while All is checked; Templates never is.
        EXPECT_EQ(b.box->isEnabled(), b.box == f.Templates || !all);
    }
}

}  // namespace

TEST(SaveForm, StartsAsTextWithEveryOption) {
    TSaveForm f;
    EXPECT_EQ(f.windowTitle(), "X-Save Options");
    EXPECT_EQ(f.property("helpContext").toInt(), 90);
    EXPECT_EQ(f.Format(), D3DRMXOF_TEXT);
    EXPECT_EQ(f.Options(), 31u);
    EXPECT_EQ(f.SavedFormat, D3DRMXOF_TEXT);
    EXPECT_EQ(f.SavedOptions, 31u);
    EXPECT_FALSE(f.Binary->isChecked());
    EXPECT_FALSE(f.Compressed->isChecked());
    EXPECT_FALSE(f.Compressed->isEnabled());
    ExpectBoxesShow(f, 31);

    const struct {
        QAbstractButton* control;
        const char* name;
        const char* caption;
    } controls[] = {
        {f.Binary, "Binary", "&Binary"},
        {f.Text, "Text", "&Text"},
        {f.Compressed, "Compressed", "&Compressed"},
        {f.All, "All", "&All"},
        {f.Normals, "Normals", "&Normals"},
        {f.Materials, "Materials", "&Materials"},
        {f.TextureCoordinates, "TextureCoordinates", "Te&xture coordinates"},
        {f.TextureNames, "TextureNames", "Text&ure names"},
        {f.Templates, "Templates", "Tem&plates"},
        {f.btnOk, "btnOk", "OK"},
        {f.btnCancel, "btnCancel", "Cancel"},
    };
    std::vector<QWidget*> expectedOrder;
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->objectName(), c.name);
        EXPECT_EQ(c.control->text(), c.caption) << c.name;
        expectedOrder.push_back(c.control);
    }
    EXPECT_EQ(f.FormatGroup->title(), "X File Format");
    EXPECT_EQ(f.OptionsGroup->title(), "Options");

    // Tab moves through the controls in the order of the table.
    std::vector<QWidget*> order;
    QWidget* w = f.Binary;
    do {
        if (std::find(expectedOrder.begin(), expectedOrder.end(), w) != expectedOrder.end())
            order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != f.Binary);
    EXPECT_EQ(order, expectedOrder);
}

TEST(SaveForm, OptionsWrittenShowAndReadBack) {
    const struct {
        const char* name;
        DWORD written;
        DWORD readBack;
    } cases[] = {
        {"every option", 31, 31},
        {"none", 0, 0},
        {"data without templates", 15, 15},
        {"templates only", 16, 16},
        {"three data flags", 1 | 2 | 4 | 16, 23},
        {"texture names alone", 8, 8},
        {"all again after a partial set", 31, 31},
        {"bits of no box are dropped", 0xFFFFFFE0u | 5, 5},
        {"topology flag dropped, data kept", D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEXTURETOPOLOGY, 15},
        {"everything set", 0xFFFFFFFFu, 31},
    };
    // Each row on a fresh dialog, and all rows in turn on one dialog, so the
    // locking follows All in both directions.
    TSaveForm shared;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSaveForm fresh;
        for (TSaveForm* f : {&fresh, &shared}) {
            f->SetOptions(c.written);
            EXPECT_EQ(f->Options(), c.readBack);
            EXPECT_EQ(f->SavedOptions, c.readBack);
            ExpectBoxesShow(*f, c.readBack);
            EXPECT_EQ(f->Format(), D3DRMXOF_TEXT);
        }
    }
}

TEST(SaveForm, FormatWrittenReadsBack) {
    const struct {
        const char* name;
        D3DRMXOFFORMAT before;
        DWORD written;
        bool compressedEnabled;
        D3DRMXOFFORMAT readBack;
    } cases[] = {
        {"binary", D3DRMXOF_TEXT, 0, false, D3DRMXOF_BINARY},
        {"text", D3DRMXOF_BINARY, 2, false, D3DRMXOF_TEXT},
        {"compressed while disabled keeps text", D3DRMXOF_TEXT, 1, false, D3DRMXOF_TEXT},
        {"compressed while disabled keeps binary", D3DRMXOF_BINARY, 1, false, D3DRMXOF_BINARY},
        {"compressed once enabled", D3DRMXOF_TEXT, 1, true, D3DRMXOF_COMPRESSED},
        {"unknown value changes nothing", D3DRMXOF_BINARY, 3, false, D3DRMXOF_BINARY},
        {"largest value changes nothing", D3DRMXOF_TEXT, 0xFFFFFFFFu, true, D3DRMXOF_TEXT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSaveForm f;
        f.SetFormat(c.before);
        f.Compressed->setEnabled(c.compressedEnabled);
        f.SetFormat(static_cast<D3DRMXOFFORMAT>(c.written));
        EXPECT_EQ(f.Format(), c.readBack);
        EXPECT_EQ(f.SavedFormat, c.readBack);
        EXPECT_EQ(f.Compressed->isEnabled(), c.compressedEnabled);
        // Exactly one button shows the format.
        EXPECT_EQ(f.Binary->isChecked(), c.readBack == D3DRMXOF_BINARY);
        EXPECT_EQ(f.Text->isChecked(), c.readBack == D3DRMXOF_TEXT);
        EXPECT_EQ(f.Compressed->isChecked(), c.readBack == D3DRMXOF_COMPRESSED);
        EXPECT_EQ(f.Options(), 31u);
    }
}

TEST(SaveForm, AllLocksTheDataBoxesAndLeavesTemplates) {
    TSaveForm f;
    f.Templates->click();
    f.All->click();  // unchecked: the data boxes unlock and stay checked
    EXPECT_FALSE(f.All->isChecked());
    for (QCheckBox* box : DataBoxes(f)) {
        EXPECT_TRUE(box->isChecked());
        EXPECT_TRUE(box->isEnabled());
    }
    EXPECT_FALSE(f.Templates->isChecked());

    f.Normals->click();
    f.TextureNames->click();
    EXPECT_EQ(f.Options(), 2u | 4u);

    f.All->click();  // checked: all four checked again, and locked
    ExpectBoxesShow(f, 15);
    EXPECT_EQ(f.Options(), 15u);
    // The user's clicks are not a confirmed choice.
    EXPECT_EQ(f.SavedOptions, 31u);
}

TEST(SaveForm, OkConfirmsAndCancelShowsTheConfirmedChoiceAgain) {
    TSaveForm f;
    // OK with Binary and without Templates.
    EXPECT_EQ(RunModal(f,
                       [&] {
                           f.Binary->click();
                           f.Templates->click();
                           QTest::mouseClick(f.btnOk, Qt::LeftButton);
                       }),
              QDialog::Accepted);
    EXPECT_EQ(f.SavedFormat, D3DRMXOF_BINARY);
    EXPECT_EQ(f.SavedOptions, 15u);

    // The next save proposes that choice; a changed choice cancelled by
    // the button, then by Escape, leaves it as it was.
    const std::function<void()> cancels[] = {
        [&] { QTest::mouseClick(f.btnCancel, Qt::LeftButton); },
        [&] { QTest::keyClick(&f, Qt::Key_Escape); },
    };
    for (const auto& cancel : cancels) {
        EXPECT_EQ(RunModal(f,
                           [&] {
                               EXPECT_EQ(f.Format(), D3DRMXOF_BINARY);
                               EXPECT_EQ(f.Options(), 15u);
                               f.Text->click();
                               f.Templates->click();
                               f.All->click();
                               f.Materials->click();
                               cancel();
                           }),
                  QDialog::Rejected);
        EXPECT_EQ(f.Format(), D3DRMXOF_BINARY);
        EXPECT_EQ(f.SavedFormat, D3DRMXOF_BINARY);
        EXPECT_EQ(f.SavedOptions, 15u);
        ExpectBoxesShow(f, 15);
    }

    // Return confirms through the default button.
    EXPECT_EQ(RunModal(f,
                       [&] {
                           f.Text->click();
                           QTest::keyClick(&f, Qt::Key_Return);
                       }),
              QDialog::Accepted);
    EXPECT_EQ(f.SavedFormat, D3DRMXOF_TEXT);
    EXPECT_EQ(f.SavedOptions, 15u);
}

TEST(SaveForm, CloseButtonEndsTheSaveButKeepsTheShownBoxes) {
    TSaveForm f;
    EXPECT_EQ(RunModal(f,
                       [&] {
                           f.Binary->click();
                           f.All->click();
                           f.Normals->click();
                           f.close();
                       }),
              QDialog::Rejected);
    // Nothing was confirmed, and nothing was restored either.
    EXPECT_EQ(f.SavedFormat, D3DRMXOF_TEXT);
    EXPECT_EQ(f.SavedOptions, 31u);
    EXPECT_EQ(f.Format(), D3DRMXOF_BINARY);
    EXPECT_EQ(f.Options(), 2u | 4u | 8u | 16u);
    EXPECT_FALSE(f.All->isChecked());
    EXPECT_TRUE(f.Normals->isEnabled());
}

TEST(SaveForm, F1ShowsItsHelpTopic) {
    TSaveForm f;
    RunModal(f, [&] {
        QTest::keyClick(f.Templates, Qt::Key_F1);
        ASSERT_NE(f.Help(), nullptr);
        EXPECT_TRUE(f.Help()->isVisible());
        EXPECT_EQ(f.Help()->CurrentContext(), 90);
        // Help does not answer the dialog.
        EXPECT_TRUE(f.isVisible());
        f.Help()->close();
        f.btnCancel->click();
    });
}

// Also run with a screen scale factor of 2.
TEST(SaveForm, CaptionsFitAtScaleFactor) {
    TSaveForm f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(f.windowTitle(), "X-Save Options");
    EXPECT_EQ(f.minimumSize(), f.maximumSize());  // a dialog border: no resizing

    const QWidget* captioned[] = {f.FormatGroup, f.OptionsGroup, f.Binary, f.Text,
                                  f.Compressed, f.All, f.Normals, f.Materials,
                                  f.TextureCoordinates, f.TextureNames, f.Templates,
                                  f.btnOk, f.btnCancel};
    for (const QWidget* w : captioned) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_GE(w->width(), w->sizeHint().width());
        EXPECT_GE(w->height(), w->sizeHint().height());
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()));
    }

    const QRect area = f.screen()->availableGeometry();
    EXPECT_LE((f.frameGeometry().center() - area.center()).manhattanLength(), 2);
}
