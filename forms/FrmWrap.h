#pragma once
// The wrap dialog: shows and edits the texture wrap of the selected face or
// mesh builder. A modeless tool window that stays above the main window; the
// main window hands it the selection after every rendered frame (SetObject),
// so it always shows the engine's current record. New gives an object a
// default flat wrap; Apply stores the typed values and applies them again.
// Escape hides it wherever the focus is.
#include <QWidget>
#include <array>
#include <string>

#include "forms/TSelectionSink.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDesignForm;
struct TAppData;
struct TWrap;

class TWrapForm : public QWidget, public TSelectionSink {
    Q_OBJECT
public:
    // owner: the main window whose Update reports each change; also the
    // window this one stays above.
    explicit TWrapForm(TDesignForm* owner);

    QGroupBox *gbWrapOrigin = nullptr, *gbZaxis = nullptr, *gbYaxis = nullptr,
              *gbTexOrigin = nullptr, *gbScale = nullptr;
    QLineEdit *edOX = nullptr, *edOY = nullptr, *edOZ = nullptr;
    QLineEdit *edZX = nullptr, *edZY = nullptr, *edZZ = nullptr;
    QLineEdit *edYX = nullptr, *edYY = nullptr, *edYZ = nullptr;
    QLineEdit *edTX = nullptr, *edTY = nullptr;
    QLineEdit *edSX = nullptr, *edSY = nullptr;
    QFrame* paType = nullptr;
    QLabel* laType = nullptr;
    QComboBox* TypeCombo = nullptr;
    QPushButton *btnNew = nullptr, *btnReApply = nullptr;

    // The edited face or builder, its record and its wrap; all borrowed.
    IDirect3DRMObject* SelObject = nullptr;
    TWrap* Wrap = nullptr;
    TAppData* appdata = nullptr;
    // Set while the controls are filled from the record.
    bool Updating = false;

    // A face or builder is edited ("Face Wrap" / "Builder Wrap"); anything
    // else, or null, shows "Wrap: No Selection" with every control disabled.
    void SetObject(IDirect3DRMObject* object) override;
    void ShowNoSelection();
    // Fills the controls from Wrap; nothing while the dialog is hidden.
    void UpdateControls();
    void EnableControls(bool on);

    void FormActivate();
    // Escape hides the dialog; F1 opens its help topic.
    void FormKeyDown(int key);
    // Gives SelObject a default flat wrap, applies it and reports the change.
    void btnNewClick();
    // Stores the typed values in order and applies the wrap again. A text
    // that is not a number throws EConvertError: the values before it stay
    // stored, the wrap is not applied again. Axes that no wrap can be made
    // from (or no type chosen) are refused with a message and nothing is
    // stored. The main
    // window's Update runs in every case.
    void btnReApplyClick();

    // Why no wrap can be made from these values ("" when one can): no valid
    // type, a value that is not finite, a zero z-axis or y-axis, or a y-axis
    // parallel to the z-axis.
    static std::string WrapProblem(const TWrap& wrap);

    static constexpr int kHelpContext = 170;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateLayout();
    QGroupBox* AddGroup(const char* name, const QString& caption,
                        std::initializer_list<std::pair<QLineEdit**, const char*>> edits);
    // The thirteen edit boxes with the record member each one shows.
    struct Field {
        QLineEdit* edit;
        float TWrap::*member;
    };
    std::array<Field, 13> Fields() const;
    QList<QWidget*> Controls() const;

    TDesignForm* owner_;
    bool placed_ = false;
};
