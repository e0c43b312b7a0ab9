#pragma once
// The save-options dialog: the X file format and the save options that the
// next mesh, frame or scene save uses. One dialog is made at start and
// reused, so the choice lasts for the whole run. OK confirms the choice;
// Cancel (and Escape) shows the last confirmed choice again; the window's
// close button ends the save without restoring anything.
#include <QDialog>

#include "engine/Types.h"

class HelpWindow;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TSaveForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveForm(QWidget* parent = nullptr);

    // Controls, in tab order.
    QGroupBox* FormatGroup = nullptr;
    QRadioButton *Binary = nullptr, *Text = nullptr, *Compressed = nullptr;
    QGroupBox* OptionsGroup = nullptr;
    QCheckBox *All = nullptr, *Normals = nullptr, *Materials = nullptr,
              *TextureCoordinates = nullptr, *TextureNames = nullptr, *Templates = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

    // The choice confirmed by the last OK (at creation: the initial choice).
    D3DRMXOFFORMAT SavedFormat = D3DRMXOF_TEXT;
    D3DRMSAVEOPTIONS SavedOptions = 0;

    // The checked format; Binary when, against the rules, none is checked.
    D3DRMXOFFORMAT Format() const;
    // Binary and Text check their button; Compressed only while its button
    // is enabled; any other value changes nothing. SavedFormat then takes
    // the format read back.
    void SetFormat(D3DRMXOFFORMAT format);
    // The flags of the checked option boxes (All adds nothing).
    D3DRMSAVEOPTIONS Options() const;
    // All is checked exactly when the four data flags are all set; each
    // option box then follows its flag; bits of no box are dropped.
    // SavedOptions then takes the options read back.
    void SetOptions(D3DRMSAVEOPTIONS options);

    // All checked: the four data boxes are checked and locked. Unchecked:
    // they are unlocked and keep their states. Templates is independent.
    void AllClick();
    // Confirms the shown choice and closes with Accepted.
    void btnOkClick();
    // Shows the confirmed choice again and closes with Rejected.
    void btnCancelClick();

    // Escape cancels as the Cancel button does.
    void reject() override;
    void setVisible(bool visible) override;

    static constexpr int kHelpContext = 90;
    // The help topic of the dialog, in a help window of its own: the modal
    // dialog blocks every other window, the main window's help too.
    HelpWindow* Help() const { return help_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateLayout();
    void CentreOnScreen();

    HelpWindow* help_ = nullptr;
};
