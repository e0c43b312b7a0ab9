#pragma once
// The selection overlay drawn over the 3D view after every render and every
// selection change: the selected frame's axes, the selected builder's box,
// the selected face's outline and the selected vertex with its index.
//
// The overlay is drawn into the device's surface. A selection change
// redraws it without rendering the scene again, so the drawer keeps the
// pixels it drew over and puts them back before drawing anew, until the
// next render replaces them anyway.
#include <QObject>
#include <cstdint>
#include <vector>

#include "forms/TBoxCache.h"
#include "forms/TSelectionSink.h"

class TDesignForm;

class TSelectionDrawer : public QObject, public TSelectionOverlay {
public:
    // Reads the form's selection slots and draws through its view and
    // viewport control; a child of form.
    explicit TSelectionDrawer(TDesignForm* form);

    // Begins a new overlay (the previous one is taken off), then draws the
    // selected frame's axes: each half the frame's box in its direction, or,
    // for a frame with nothing visible below it, of the same apparent size
    // wherever the frame is.
    void DrawSelectionAxes() override;
    // Adds the builder's box (yellow), the face's outline (cyan) and the
    // vertex's mark and index (red); refreshes the form's SelVertexPos.
    void DrawSelectionOverlay() override;

private:
    // Restores the pixels under the previous overlay when no render came
    // since, and keeps the pixels the coming overlay will cover.
    void BeginOverlay();
    bool SaveUnderMatches() const;

    TDesignForm* form_;
    TBoxCache boxes_;
    // The viewport's rectangle of the surface as the last render left it.
    std::vector<std::uint32_t> under_;
    int underLeft_ = 0, underTop_ = 0, underWidth_ = 0, underHeight_ = 0;
    const void* underSurface_ = nullptr;
    std::uint64_t underRender_ = 0;
};
