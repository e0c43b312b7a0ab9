#pragma once
// The texture dialog: a modeless window kept in front of the main window that shows
// and edits the texture of the selected face, mesh builder or frame, or a
// texture selected in the tree (colour and shade counts, decal origin, size,
// scaling, transparency and transparent colour), and loads, reloads or
// removes the texture of the selection.
//
// It keeps no selection of its own: the main window hands it the selection
// after every rendered frame (SetObject). Each edit is written into the
// engine at once, then the main window's Update renders a frame, whose
// redraw hands the selection back, so the controls always show what the
// engine holds. While the controls are being filled (Updating) their change
// handlers do nothing.
#include <QWidget>

#include "engine/Engine.h"
#include "forms/TSelectionSink.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TDesignForm;

class TTextureForm : public QWidget, public TSelectionSink {
    Q_OBJECT
public:
    // designForm receives Update after every change and shows the help
    // topic on F1; it may be null (changes are then not rendered).
    explicit TTextureForm(TDesignForm* designForm, QWidget* parent = nullptr);
    ~TTextureForm() override;

    // Controls.
    QLineEdit *edColors = nullptr, *edShades = nullptr;
    QCheckBox *cbScaled = nullptr, *cbTransparent = nullptr;
    QGroupBox* gbOrigin = nullptr;
    QLineEdit *edOriginX = nullptr, *edOriginY = nullptr;
    QGroupBox* gbSize = nullptr;
    QLineEdit *edWidth = nullptr, *edHeight = nullptr;
    QGroupBox* gbTransparentColor = nullptr;
    QSlider *tbRed = nullptr, *tbGreen = nullptr, *tbBlue = nullptr;
    QLabel *laR = nullptr, *laG = nullptr, *laB = nullptr;
    QFrame* Shape = nullptr;  // the transparent colour's swatch; a click picks a colour
    QLabel* laTexPath = nullptr;
    QPushButton *btnOpen = nullptr, *btnReload = nullptr, *btnRemove = nullptr;

    // The object whose texture is edited (borrowed); null: none.
    IDirect3DRMObject* SelObject = nullptr;
    // The texture shown and edited; the dialog's own reference.
    RefPtr<IDirect3DRMTexture> Texture;
    LONG OriginX = 0, OriginY = 0;
    DWORD Colors = 0, Shades = 0;
    DWORD Scaled = 0;
    D3DVALUE DecalWidth = 0, DecalHeight = 0;
    BOOL Transparent = 0;
    D3DCOLOR TransparentColor = 0;
    bool Updating = false;

    // The selected face, else builder, else texture, else frame; null: none.
    // A builder shows the texture of its first face.
    void SetObject(IDirect3DRMObject* object) override;
    void ShowNoSelection();
    // Fills the controls from Texture (only while the dialog is shown).
    void UpdateControls();
    // Every control on or off; Open stays usable except for a selected
    // texture object, which has nothing to open, reload or remove.
    void EnableControls(bool enabled);
    // Sets texture (null: none) on the face, builder or frame, lets go of
    // the held texture and has the main window render.
    void ApplyTexture(IDirect3DRMTexture* texture);

    // Handlers. TextureChanged writes every control into the texture; a bad
    // number throws EConvertError before anything is written.
    void FormActivate();
    void TextureChanged();
    void btnOpenClick();
    void btnReloadClick();
    void btnRemoveClick();
    void ShapeMouseDown();

    // The swatch's colour, 0x00RRGGBB.
    std::uint32_t SwatchColor() const;

    static constexpr int kHelpContext = 160;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateLayout();
    void ConnectHandlers();
    void SetSwatchColor(std::uint32_t rgb);
    // The main window's Update; nothing without a main window.
    void UpdateDesignForm();

    TDesignForm* designForm_;
    bool placed_ = false;
};
