#pragma once
// An engine scene for the controllers: a root frame, a camera frame below
// it, and helpers to read where the camera stands.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "move/TCtrl.h"

class NavTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(Direct3DRMCreate(rm.Put())));
        rm->CreateFrame(nullptr, root.Put());
        rm->CreateFrame(root.Get(), camera.Put());
    }

    // Offers a key message to every record, as the view does; true if any fired.
    template <class Ctrl>
    bool Press(Ctrl& ctrl, std::uint16_t key, TShiftState shift = 0, std::int32_t msg = WM_KEYDOWN) {
        TMessage m;
        m.Msg = msg;
        m.WParam = key;
        m.LParam = 1;
        bool any = false;
        for (auto& [name, c] : ctrl.Actions())
            if (MatchBinding(*c, m, shift)) {
                any = true;
                c->Action(c.get());
            }
        return any;
    }

    void ResetCamera() {
        const D3DRMMATRIX4D identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        camera->AddTransform(D3DRMCOMBINE_REPLACE, identity);
        camera->SetVelocity(root.Get(), 0, 0, 0, 0);
        camera->SetRotation(root.Get(), 0, 1, 0, 0);
    }

    D3DVECTOR Position() {
        D3DVECTOR p{};
        camera->GetPosition(root.Get(), &p);
        return p;
    }
    // The camera's direction (+z) and up (+y) axes in root's axes.
    std::pair<D3DVECTOR, D3DVECTOR> Orientation() {
        D3DVECTOR d{}, u{};
        camera->GetOrientation(root.Get(), &d, &u);
        return {d, u};
    }
    // A builder with the two corners given as vertices, in frame.
    void AddBox(IDirect3DRMFrame* frame, D3DVECTOR lo, D3DVECTOR hi) {
        RefPtr<IDirect3DRMMeshBuilder> b;
        rm->CreateMeshBuilder(b.Put());
        b->AddVertex(lo.x, lo.y, lo.z);
        b->AddVertex(hi.x, hi.y, hi.z);
        b->AddVertex(hi.x, lo.y, lo.z);
        const DWORD face[3] = {0, 1, 2};
        b->AddFaceIndices(3, face, nullptr, nullptr);
        frame->AddVisual(b.Get());
    }

    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> root, camera;
};

inline void ExpectNear(D3DVECTOR a, D3DVECTOR b, const char* what, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}
