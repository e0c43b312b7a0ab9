/*
 * Copies a retained-mode device's rendering settings and, where its immediate-mode device can be
 * reached, the whole render-state table into this record, and writes them back onto another
 * device. ReadFrom marks the record Valid; ApplyTo does nothing until that has happened.
 */
#include "d3dvcs/TDeviceSettings.h"

#include "engine/Device.h"

void TDeviceSettings::ReadFrom(IDirect3DRMDevice* device) {
    if (!device) return;
    Valid = true;
    Quality = device->GetQuality();
    Shades = device->GetShades();
    Dither = device->GetDither();
    TextureQuality = device->GetTextureQuality();
    BufferCount = device->GetBufferCount();
    RenderThreads = device->RenderThreads();
    RefPtr<IDirect3DDevice> d3d;
    // The state table is kept only when the immediate device can be had; otherwise ApplyTo later
    // skips the states even if the target device offers them.
    HasStates = SUCCEEDED(device->GetDirect3DDevice(d3d.Put())) && d3d;
    if (HasStates) States = d3d->States();
}

void TDeviceSettings::ApplyTo(IDirect3DRMDevice* device) const {
    if (!device || !Valid) return;
    device->SetQuality(Quality);
    device->SetShades(Shades);
    device->SetDither(Dither);
    device->SetTextureQuality(TextureQuality);
    device->SetBufferCount(BufferCount);
    device->SetRenderThreads(RenderThreads);
    RefPtr<IDirect3DDevice> d3d;
    if (HasStates && SUCCEEDED(device->GetDirect3DDevice(d3d.Put())) && d3d) d3d->States() = States;
}
