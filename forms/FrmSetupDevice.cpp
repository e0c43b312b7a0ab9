// The setup dialog's "RM Device" page: finding the device, showing its
// settings and writing the ones the user changes.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>

#include "engine/Device.h"
#include "engine/Direct3DDevice.h"
#include "engine/Direct3DRM.h"
#include "forms/FrmSetup.h"

namespace {

// Each mask covers three bits of the quality: 7 is bits 0–2 for shading, 56 is bits 3–5 for
// lighting and 448 is bits 6–8 for fill, and every value in the matching parts table lies inside
// its mask.
constexpr DWORD kShadeMask = 7, kLightMask = 56, kFillMask = 448;
// Rows of the quality combo and the presets they stand for.
constexpr DWORD kPresets[] = {D3DRMRENDER_WIREFRAME, D3DRMRENDER_UNLITFLAT, D3DRMRENDER_FLAT,
                              D3DRMRENDER_GOURAUD, D3DRMRENDER_PHONG};
// Rows of the shade, light and fill combos and their parts of the quality.
constexpr DWORD kShadeParts[] = {0, 1, 2};
constexpr DWORD kLightParts[] = {0, 8};
// Index i of each parts table is row i of its combo, so the trailing UNKNOWN row has no entry;
// FillCombo row 2, SOLID, is 128.
constexpr DWORD kFillParts[] = {0, 64, 128};

// findText gives -1 for a text that is not there, and index -1 leaves the combo with no selection.
void SelectText(QComboBox* combo, const char* text) { combo->setCurrentIndex(combo->findText(text)); }

// Selects the row whose value in parts is value, else "UNKNOWN".
template <std::size_t N>
void SelectPart(QComboBox* combo, const DWORD (&parts)[N], DWORD value) {
    // UNKNOWN stays selected when no part matches; the loop does not stop at a match, so a
    // repeated value would end on its last row.
    SelectText(combo, "UNKNOWN");
    for (std::size_t i = 0; i < N; ++i)
        if (parts[i] == value) combo->setCurrentIndex(static_cast<int>(i));
}

// The value of the combo's selected row, or -1 for "UNKNOWN".
template <std::size_t N>
long long SelectedPart(const QComboBox* combo, const DWORD (&parts)[N]) {
    const int row = combo->currentIndex();
    // Row -1 (nothing selected) and the UNKNOWN row, which lies past the table's end, both give
    // -1; LightCombo row 1 gives 8.
    return row >= 0 && row < static_cast<int>(N) ? static_cast<long long>(parts[row]) : -1;
}

}  // namespace

// Without IRM the current IRMDevice is left as it is; otherwise it is cleared first, so a failed
// lookup leaves it null and RefreshAll disables the pages. Only element 0 is used, and with two
// devices the tab reads "RM Device 1[2]".
void TSetupForm::FindDevice() {
    if (!IRM) return;
    IRMDevice = nullptr;
    RefPtr<IDirect3DRMDeviceArray> devices;
    if (FAILED(IRM->GetDevices(devices.Put())) || !devices) return;
    if (devices->GetSize() >= 1) {
        devices->GetElement(0, IRMDevice.Put());
        PageControl->setTabText(PageControl->indexOf(tsRMDevice),
                                QString("RM Device 1[%1]").arg(devices->GetSize()));
    }
}

void TSetupForm::ReadDeviceCaps() {
    if (!IRMDevice) return;
    ID3DDevice = nullptr;
    if (FAILED(IRMDevice->GetDirect3DDevice(ID3DDevice.Put())) || !ID3DDevice) return;
    D3DDEVICEDESC hardware, emulation;
    ID3DDevice->GetCaps(&hardware, &emulation);
    // The hardware caps are used when their colour model is set, else the emulation caps;
    // FillDrivers later compares each driver with this description.
    CurrentDesc = hardware.dcmColorModel != 0 ? hardware : emulation;
}

void TSetupForm::RefreshAll() {
    FindDevice();
    if (!IRMDevice) {
        PageControl->setEnabled(false);
        return;
    }
    // Updating makes the combo and checkbox handlers ignore the selections made below.
    // ReadDeviceCaps must run before FillDrivers, which compares each driver with CurrentDesc.
    Updating = true;
    FillViewports();
    ReadDeviceCaps();
    FillDrivers();
    PageControl->setEnabled(true);
    ShowDevice();
    Updating = false;
}

// Called only from RefreshAll after FindDevice found a device, so d is not null here.
void TSetupForm::ShowDevice() {
    IDirect3DRMDevice* d = IRMDevice.Get();
    laBufs->setNum(static_cast<int>(d->GetBufferCount()));
    laTrigs->setNum(static_cast<int>(d->GetTrianglesDrawn()));
    laWidth->setNum(static_cast<int>(d->GetWidth()));
    laHeight->setNum(static_cast<int>(d->GetHeight()));
    RefPtr<IDirect3DRMViewportArray> viewports;
    // If the viewport list cannot be read, the label keeps its last count.
    if (SUCCEEDED(d->GetViewports(viewports.Put())) && viewports)
        laVports->setNum(static_cast<int>(viewports->GetSize()));

    const DWORD wire = d->GetWireframeOptions();
    cbCull->setChecked(wire & D3DRMWIREFRAME_CULL);
    cbHide->setChecked(wire & D3DRMWIREFRAME_HIDDENLINE);
    const D3DCOLORMODEL model = d->GetColorModel();
    if (model == D3DCOLOR_MONO) rbMono->setChecked(true);
    // A model that is neither leaves the radio buttons as they were.
    if (model == D3DCOLOR_RGB) rbRGB->setChecked(true);

    cbDither->setChecked(d->GetDither() != 0);
    laShd->setNum(static_cast<int>(d->GetShades()));
    const DWORD quality = d->GetQuality();
    // The quality combo matches the whole value against a preset, while the other three match only
    // their own bits, so a mix that is no preset shows UNKNOWN here but still shows its parts.
    SelectPart(QualityCombo, kPresets, quality);
    SelectPart(ShadeCombo, kShadeParts, quality & kShadeMask);
    SelectPart(LightCombo, kLightParts, quality & kLightMask);
    SelectPart(FillCombo, kFillParts, quality & kFillMask);
    const DWORD texture = d->GetTextureQuality();
    SelectText(TextureCombo, "UNKNOWN");
    // Texture values 0 to LINEARMIPLINEAR are their own combo rows; larger values keep UNKNOWN.
    if (texture <= static_cast<DWORD>(D3DRMTEXTURE_LINEARMIPLINEAR)) TextureCombo->setCurrentIndex(static_cast<int>(texture));
}

// Every device-page change ends the same way: render it, show it, and
// let OK and Save act.
void TSetupForm::DeviceChanged() {
    // Rendering first lets the refreshed counters, such as triangles drawn, show a frame made with
    // the new setting.
    TickEngine();
    RefreshAll();
    MarkChanged();
}

void TSetupForm::cbDitherClick() {
    if (!IRMDevice || Updating) return;
    IRMDevice->SetDither(cbDither->isChecked());
    DeviceChanged();
}

void TSetupForm::QualityComboClick() {
    if (!IRMDevice || Updating) return;
    const long long preset = SelectedPart(QualityCombo, kPresets);
    // UNKNOWN writes nothing but still refreshes, which puts the combo back on the device's real
    // quality.
    if (preset >= 0) IRMDevice->SetQuality(static_cast<D3DRMRENDERQUALITY>(preset));
    DeviceChanged();
}

void TSetupForm::SetQualityPart(DWORD mask, int part) {
    DWORD quality = IRMDevice->GetQuality();
    // Only the masked bits change: with quality 66 and fill 128, (66 & ~448) | 128 = 130. A part
    // of -1 leaves the quality as read, though it is still written back.
    if (part >= 0) quality = (quality & ~mask) | static_cast<DWORD>(part);
    IRMDevice->SetQuality(quality);
    DeviceChanged();
}

void TSetupForm::ShadeComboClick() {
    if (!IRMDevice || Updating) return;
    SetQualityPart(kShadeMask, static_cast<int>(SelectedPart(ShadeCombo, kShadeParts)));
}

void TSetupForm::LightComboClick() {
    if (!IRMDevice || Updating) return;
    SetQualityPart(kLightMask, static_cast<int>(SelectedPart(LightCombo, kLightParts)));
}

void TSetupForm::FillComboClick() {
    if (!IRMDevice || Updating) return;
    SetQualityPart(kFillMask, static_cast<int>(SelectedPart(FillCombo, kFillParts)));
}

void TSetupForm::TextureComboClick() {
    if (!IRMDevice || Updating) return;
    const int row = TextureCombo->currentIndex();
    // Rows 0 to 5 are texture values; the UNKNOWN row writes nothing.
    if (row >= 0 && row <= static_cast<int>(D3DRMTEXTURE_LINEARMIPLINEAR))
        IRMDevice->SetTextureQuality(static_cast<D3DRMTEXTUREQUALITY>(row));
    DeviceChanged();
}

void TSetupForm::udShadesClick(bool up) {
    if (!IRMDevice) return;
    int shades = laShd->text().toInt();
    // Up doubles below 4096 and down halves from 4, so 2048 goes to 4096 and then stays, and 4
    // goes to 2 and then stays.
    if (up && shades < 4096) shades *= 2;
    if (!up && shades >= 4) shades /= 2;
    IRMDevice->SetShades(static_cast<DWORD>(shades));
    MarkChanged();
    TickEngine();
    RefreshAll();
}
