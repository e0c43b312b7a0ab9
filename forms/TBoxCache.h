#pragma once
// The boxes the selection overlay draws after every render, kept while what
// they measure stays the same: measuring walks every vertex, and a selected
// mesh may hold millions of them.
#include <cstdint>
#include <vector>

#include "engine/Engine.h"

class TBoxCache {
public:
    // As builder->GetBox; an empty box for null.
    D3DRMBOX BuilderBox(IDirect3DRMMeshBuilder* builder);
    // As GetFrameBox (scene/Clear.h); an empty box for null. Measured again
    // when any mesh below the frame was edited or any transform below it
    // changed.
    D3DRMBOX FrameBox(IDirect3DRMFrame* frame);

private:
    // Everything the box of frame's contents depends on: the transforms of
    // the frames below it and the edit generation of every mesh.
    static void Sign(IDirect3DRMFrame* frame, std::vector<std::uint64_t>& out);

    std::uint64_t builderGeneration_ = 0;
    D3DRMBOX builderBox_;
    bool frameValid_ = false;
    std::vector<std::uint64_t> frameSignature_, signature_;
    D3DRMBOX frameBox_;
};
