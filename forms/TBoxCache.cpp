/*
 * Keeps two measured boxes: one builder's box, keyed by its edit generation, and one frame's box,
 * keyed by a signature vector. That vector holds the frame's address, then for every visual below
 * it either a mesh generation or the visual's address, plus the local matrix of each nested frame.
 * FrameBox rebuilds the signature into the scratch vector on every call and swaps it in only when
 * it measures again, so the two vectors trade buffers instead of reallocating.
 */
#include "forms/TBoxCache.h"

#include <cstring>

#include "scene/Clear.h"

namespace {
// Tags say what the following values are and where a frame's list closes, so moving a visual from
// a frame into its child changes the signature even when the values themselves stay the same.
enum Tag : std::uint64_t { kBuilder = 1, kMesh, kFrameVisual, kOtherVisual, kChild, kEnd };
}  // namespace

D3DRMBOX TBoxCache::BuilderBox(IDirect3DRMMeshBuilder* builder) {
    if (!builder) return {};
    // Generations are unique across objects, so one names the builder too.
    if (builder->Generation() != builderGeneration_ || builderGeneration_ == 0) {
        builderBox_ = {};
        builder->GetBox(&builderBox_);
        builderGeneration_ = builder->Generation();
    }
    return builderBox_;
}

D3DRMBOX TBoxCache::FrameBox(IDirect3DRMFrame* frame) {
    if (!frame) return {};
    signature_.clear();
    signature_.push_back(reinterpret_cast<std::uintptr_t>(frame));
    Sign(frame, signature_);
    if (!frameValid_ || signature_ != frameSignature_) {
        frameBox_ = {};
        // A failed measure leaves the empty box to return and keeps frameValid_ false, so the next
        // call measures again.
        frameValid_ = SUCCEEDED(GetFrameBox(frame, &frameBox_));
        frameSignature_.swap(signature_);
    }
    return frameBox_;
}

void TBoxCache::Sign(IDirect3DRMFrame* frame, std::vector<std::uint64_t>& out) {
    auto matrix = [&out](const IDirect3DRMFrame* f) {
        std::uint32_t bits[16];
        // The 16 floats are taken as raw bits and packed two per 64-bit entry (8 entries per
        // matrix), so any bit change in a transform breaks equality.
        std::memcpy(bits, f->LocalMatrix(), sizeof bits);
        for (int i = 0; i < 16; i += 2) out.push_back(std::uint64_t{bits[i]} << 32 | bits[i + 1]);
    };
    for (const RefPtr<IDirect3DRMVisual>& v : frame->Visuals()) {
        if (auto* b = dynamic_cast<IDirect3DRMMeshBuilder*>(v.Get())) {
            out.insert(out.end(), {kBuilder, b->Generation()});
        } else if (auto* m = dynamic_cast<IDirect3DRMMesh*>(v.Get())) {
            out.insert(out.end(), {kMesh, m->Generation()});
        } else if (auto* f = dynamic_cast<IDirect3DRMFrame*>(v.Get())) {
            out.push_back(kFrameVisual);
            matrix(f);
            Sign(f, out);
        } else {
            out.insert(out.end(), {kOtherVisual, reinterpret_cast<std::uintptr_t>(v.Get())});
        }
    }
    for (const RefPtr<IDirect3DRMFrame>& child : frame->Children()) {
        out.push_back(kChild);
        matrix(child.Get());
        Sign(child.Get(), out);
    }
    out.push_back(kEnd);
}
