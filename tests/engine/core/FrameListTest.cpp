// What a frame's visual and light lists hold after sequences of adds and
// deletes, and the references each entry holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "engine/Engine.h"

namespace {

int gDestroyed = 0;
void CountDestroy(IDirect3DRMObject*, void*) { ++gDestroyed; }

// Frames F and G; visuals A and B (builders) or lights L and M. A step is
// "+FA" (add A to F) or "-FA" (delete A from F); a trailing "!" expects
// D3DRMERR_NOTFOUND instead of D3DRM_OK.
struct Scene {
    RefPtr<IDirect3DRM> rm;
    std::map<char, RefPtr<IDirect3DRMFrame>> frames;
    std::map<char, RefPtr<IDirect3DRMObject>> items;

    explicit Scene(bool lights) {
        EXPECT_EQ(Direct3DRMCreate(rm.Put()), D3DRM_OK);
        for (char f : {'F', 'G'}) EXPECT_EQ(rm->CreateFrame(nullptr, frames[f].Put()), D3DRM_OK);
        for (char c : lights ? std::string("LM") : std::string("AB")) {
            if (lights) {
                RefPtr<IDirect3DRMLight> l;
                EXPECT_EQ(rm->CreateLightRGB(D3DRMLIGHT_POINT, 1, 1, 1, l.Put()), D3DRM_OK);
                items[c] = l;
            } else {
                RefPtr<IDirect3DRMMeshBuilder> b;
                EXPECT_EQ(rm->CreateMeshBuilder(b.Put()), D3DRM_OK);
                items[c] = b;
            }
            items[c]->SetName(std::string(1, c).c_str());
            items[c]->AddDestroyCallback(CountDestroy, nullptr);
        }
    }

    HRESULT Step(const std::string& step) {
        IDirect3DRMFrame* f = frames[step[1]].Get();
        IDirect3DRMObject* item = items[step[2]].Get();
        const bool add = step[0] == '+';
        if (auto* light = dynamic_cast<IDirect3DRMLight*>(item))
            return add ? f->AddLight(light) : f->DeleteLight(light);
        auto* visual = dynamic_cast<IDirect3DRMVisual*>(item);
        return add ? f->AddVisual(visual) : f->DeleteVisual(visual);
    }

    // The frame's list as GetVisuals / GetLights gives it, by name.
    std::string List(char frame) {
        std::string names;
        IDirect3DRMFrame* f = frames[frame].Get();
        RefPtr<IDirect3DRMVisualArray> visuals;
        RefPtr<IDirect3DRMLightArray> lights;
        EXPECT_EQ(f->GetVisuals(visuals.Put()), D3DRM_OK);
        EXPECT_EQ(f->GetLights(lights.Put()), D3DRM_OK);
        for (DWORD i = 0; i < visuals->GetSize(); ++i) {
            RefPtr<IDirect3DRMVisual> v;
            visuals->GetElement(i, v.Put());
            names += v->Name();
        }
        for (DWORD i = 0; i < lights->GetSize(); ++i) {
            RefPtr<IDirect3DRMLight> l;
            lights->GetElement(i, l.Put());
            names += l->Name();
        }
        return names;
    }
};

struct ListCase {
    const char* name;
    bool lights;
    const char* steps;
    const char* f;  // F's list afterwards
    const char* g;  // G's list afterwards
};

const ListCase kCases[] = {
    // A visual pasted by reference onto a frame that shows it already is
    // shown (and listed) twice.
    {"visual added twice is held twice", false, "+FA +FA", "AA", ""},
    // Cut and paste into the same frame: the visual ends once, at the end.
    {"add then delete moves a visual to the end", false, "+FA +FB +FA -FA", "BA", ""},
    {"delete takes the first occurrence only", false, "+FA +FB +FA -FA -FA", "B", ""},
    {"deleting a visual not there", false, "+FA -FB! -GA!", "A", ""},
    {"one visual in two frames", false, "+FA +GA +GB -FA", "", "AB"},
    {"a light moves to its new frame", true, "+FL +FM +GL", "M", "L"},
    {"a light added again goes to the end once", true, "+FL +FM +FL", "ML", ""},
    {"a light is deleted only from its frame", true, "+FL -GL! +GL -FL!", "", "L"},
    {"a deleted light can be added anywhere", true, "+FL -FL -FL! +GL +GM -GL", "", "M"},
};

TEST(FrameLists, SequencesOfAddsAndDeletes) {
    for (const ListCase& c : kCases) {
        SCOPED_TRACE(c.name);
        gDestroyed = 0;
        {
            Scene scene(c.lights);
            std::istringstream steps(c.steps);
            for (std::string step; steps >> step;) {
                const bool missing = step.back() == '!';
                EXPECT_EQ(scene.Step(step), missing ? D3DRMERR_NOTFOUND : D3DRM_OK) << step;
            }
            EXPECT_EQ(scene.List('F'), c.f);
            EXPECT_EQ(scene.List('G'), c.g);
            // Every entry holds its own reference, besides the test's one.
            const std::string all = std::string(c.f) + c.g;
            for (auto& [name, item] : scene.items)
                EXPECT_EQ(item->RefCount(), 1 + std::count(all.begin(), all.end(), name)) << name;
            EXPECT_EQ(gDestroyed, 0);
        }
        EXPECT_EQ(gDestroyed, 2);  // each item destroyed once, with its last entry
    }
}

TEST(FrameLists, ALightOutlivesTheFrameItWasIn) {
    RefPtr<IDirect3DRM> rm;
    ASSERT_EQ(Direct3DRMCreate(rm.Put()), D3DRM_OK);
    RefPtr<IDirect3DRMFrame> f, g;
    RefPtr<IDirect3DRMLight> light;
    rm->CreateFrame(nullptr, f.Put());
    rm->CreateFrame(nullptr, g.Put());
    rm->CreateLightRGB(D3DRMLIGHT_AMBIENT, 1, 1, 1, light.Put());
    ASSERT_EQ(f->AddLight(light.Get()), D3DRM_OK);
    EXPECT_EQ(light->OwnerFrame(), f.Get());
    f = nullptr;  // the light forgets the destroyed frame
    EXPECT_EQ(light->OwnerFrame(), nullptr);
    EXPECT_EQ(light->RefCount(), 1u);
    EXPECT_EQ(g->AddLight(light.Get()), D3DRM_OK);
    EXPECT_EQ(g->DeleteLight(light.Get()), D3DRM_OK);
    EXPECT_EQ(light->OwnerFrame(), nullptr);
}

}  // namespace
