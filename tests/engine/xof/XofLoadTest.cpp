// The engine's Load calls: what ends up under the frame, names, load
// options, textures, and failures that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <fstream>

#include "XofTestUtil.h"
#include "engine/Direct3DRM.h"
#include "engine/Frame.h"
#include "engine/Material.h"
#include "engine/MeshBuilder.h"
#include "engine/Texture.h"
#include "engine/XofError.h"

namespace {

// Folder of the test data files; loads by path join it to a file name with '/'.
const std::string kData = QUORREL_TEST_DATA;

// Holds one Direct3DRM object for a test's lifetime. Named looks up objects by name through it, so
// a test can check that a loaded object is the very one registered under that name.
struct Root {
    IDirect3DRM* rm = nullptr;
    Root() { Direct3DRMCreate(&rm); }
    ~Root() { rm->Release(); }
    RefPtr<IDirect3DRMObject> Named(const char* name) {
        // Starts null, so a lookup that leaves it untouched gives an empty pointer rather than
        // garbage.
        IDirect3DRMObject* o = nullptr;
        rm->GetNamedObject(name, &o);
        return RefPtr<IDirect3DRMObject>::Adopt(o);
    }
};

RefPtr<IDirect3DRMFrame> NewFrame() { return RefPtr<IDirect3DRMFrame>::Adopt(new IDirect3DRMFrame()); }

// The descriptor only points at the string's bytes, so the string must outlive the call.
// FROMMEMORY is always set here; callers pass only extra flags, such as the instance options.
HRESULT LoadMemory(IDirect3DRMFrame* frame, const std::string& bytes, DWORD options = 0) {
    D3DRMLOADMEMORY memory{bytes.data(), static_cast<DWORD>(bytes.size())};
    return frame->Load(&memory, nullptr, D3DRMLOAD_FROMMEMORY | options, nullptr, nullptr);
}

TEST(XofLoad, FrameLoadPutsEverythingBelowTheFrameWithNames) {
    Root root;
    auto target = NewFrame();
    ASSERT_EQ(target->Load((kData + "/nested_frames.x").c_str(), nullptr, D3DRMLOAD_FROMFILE, nullptr, nullptr), D3DRM_OK)
        << LastXofError();
    // Top level: the frame A as a child. The top-level mesh "Shared" is the
    // definition that B refers to, so it is placed in B only.
    EXPECT_TRUE(target->Visuals().empty());
    ASSERT_EQ(target->Children().size(), 1u);
    IDirect3DRMFrame* a = target->Children()[0].Get();
    EXPECT_EQ(a->Name(), "A");
    // Row 3 of A's matrix holds its offset; the file places A at x 1 and z 3.
    D3DRMMATRIX4D m;
    a->GetTransform(m);
    EXPECT_FLOAT_EQ(m[3][0], 1);
    EXPECT_FLOAT_EQ(m[3][2], 3);
    IDirect3DRMFrame* b = a->Children()[0].Get();
    // {Shared} in B is the very builder loaded at the top.
    ASSERT_EQ(b->Visuals().size(), 1u);
    // Pointer equality: the visual in B is the same object the name lookup finds, not a copy of
    // it.
    EXPECT_EQ(root.Named("Shared").Get(), b->Visuals()[0].Get());
    EXPECT_EQ(std::string(b->Visuals()[0]->ClassName()), "Builder");
    EXPECT_EQ(root.Named("C").Get(), b->Children()[0].Get());
}

// Loose is referred to by nothing, so it lands on the target frame; Used is referred to by F, so
// it appears only under F.
TEST(XofLoad, TopLevelMeshesNobodyRefersToBecomeVisuals) {
    const std::string file =
        "xof 0302txt 0032\n"
        "Mesh Loose { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n"
        "Mesh Used { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n"
        "Frame F { {Used} }\n";
    auto target = NewFrame();
    ASSERT_EQ(LoadMemory(target.Get(), file), D3DRM_OK);
    ASSERT_EQ(target->Visuals().size(), 1u);
    EXPECT_EQ(target->Visuals()[0]->Name(), "Loose");
    ASSERT_EQ(target->Children().size(), 1u);
    EXPECT_EQ(target->Children()[0]->Visuals()[0]->Name(), "Used");
}

TEST(XofLoad, MeshBuilderLoadTakesTheFirstMeshInFileOrder) {
    const std::string file =
        "xof 0302txt 0032\n"
        "Frame F { Mesh Inner { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } }\n"
        "Mesh Outer { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 1; 4;0,1,2,3;; }\n";
    auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    D3DRMLOADMEMORY memory{file.data(), static_cast<DWORD>(file.size())};
    // With no name, Load takes Inner (3 vertices) even though it sits inside a frame, because it
    // comes first in the file; BYNAME then picks Outer (4 vertices).
    ASSERT_EQ(builder->Load(&memory, nullptr, D3DRMLOAD_FROMMEMORY, nullptr, nullptr), D3DRM_OK);
    EXPECT_EQ(builder->GetVertexCount(), 3);
    ASSERT_EQ(builder->Load(&memory, "Outer", D3DRMLOAD_FROMMEMORY | D3DRMLOAD_BYNAME, nullptr, nullptr), D3DRM_OK);
    EXPECT_EQ(builder->GetVertexCount(), 4);
    EXPECT_EQ(builder->Load(&memory, "None", D3DRMLOAD_FROMMEMORY | D3DRMLOAD_BYNAME, nullptr, nullptr), D3DRMERR_NOTFOUND);
}

TEST(XofLoad, FailuresLeaveNoPartialGraph) {
    auto target = NewFrame();
    // A good frame, then a broken mesh further on.
    const std::string file =
        "xof 0302txt 0032\nFrame Good { }\nMesh Bad { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n";
    EXPECT_EQ(LoadMemory(target.Get(), file), D3DRMERR_BADFILE);
    EXPECT_TRUE(target->Children().empty());
    EXPECT_TRUE(target->Visuals().empty());
    EXPECT_EQ(LastXofError(), "line 3: face 0 uses vertex 7 of a mesh with 3 vertices");
    EXPECT_EQ(target->Load((kData + "/no-such-file.x").c_str(), nullptr, D3DRMLOAD_FROMFILE, nullptr, nullptr),
              D3DRMERR_FILENOTFOUND);
    // A null path is rejected as a bad value, not as a missing file.
    EXPECT_EQ(target->Load(nullptr, nullptr, D3DRMLOAD_FROMFILE, nullptr, nullptr), D3DRMERR_BADVALUE);
    EXPECT_EQ(LoadMemory(target.Get(), "xof 0302txt 0032\nFrame Good { }\n"), D3DRM_OK);
    // A successful load clears the previous error text.
    EXPECT_EQ(LastXofError(), "");
}

TEST(XofLoad, InstanceOptionsReuseOrCopyObjectsOfTheSameName) {
    Root root;
    const std::string file = "xof 0302txt 0032\nMesh Widget { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";
    auto first = NewFrame();
    ASSERT_EQ(LoadMemory(first.Get(), file), D3DRM_OK);
    IDirect3DRMVisual* original = first->Visuals()[0].Get();
    // same tells whether the loaded visual must be the original object itself.
    const struct {
        const char* name;
        DWORD option;
        bool same;
    } kCases[] = {
        {"default makes a new object", 0, false},
        {"by reference reuses it", D3DRMLOAD_INSTANCEBYREFERENCE, true},
        {"by copying copies it", D3DRMLOAD_INSTANCEBYCOPYING, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Make the original the one GetNamedObject finds.
        original->SetName("Widget");
        // Mark the original so that a copy can be told from a fresh load.
        static_cast<IDirect3DRMMeshBuilder*>(original)->SetVertex(0, 9, 9, 9);
        auto target = NewFrame();
        ASSERT_EQ(LoadMemory(target.Get(), file, c.option), D3DRM_OK);
        IDirect3DRMVisual* loaded = target->Visuals()[0].Get();
        EXPECT_EQ(loaded == original, c.same);
        D3DVECTOR v;
        static_cast<IDirect3DRMMeshBuilder*>(loaded)->GetVertex(0, &v);
        // Both nonzero options carry the marked vertex (x 9). Option 0 reads the file afresh (x
        // 0).
        EXPECT_EQ(v.x, c.option ? 9.0f : 0.0f);
    }
}

TEST(XofLoad, TexturesThroughTheCallbackOrTheFilesFolder) {
    const std::string file =
        "xof 0302txt 0032\n"
        "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
        " MeshMaterialList { 1; 1; 0;; Material Mat { 1;0;0;0.5;; 7; 1;1;1;; 0;0;0;;\n"
        "  TextureFilename { \"tiny.ppm\"; } } } }\n";
    // With a callback: called once with the name as written.
    std::vector<std::string> asked;
    // Records the name it is asked for, then fails; the load must still succeed without the
    // texture.
    auto callback = [](char* name, void* arg, IDirect3DRMTexture** out) -> HRESULT {
        static_cast<std::vector<std::string>*>(arg)->push_back(name);
        *out = nullptr;
        return D3DRMERR_FILENOTFOUND;
    };
    auto target = NewFrame();
    D3DRMLOADMEMORY memory{file.data(), static_cast<DWORD>(file.size())};
    ASSERT_EQ(target->Load(&memory, nullptr, D3DRMLOAD_FROMMEMORY, callback, &asked), D3DRM_OK);
    EXPECT_EQ(asked, std::vector<std::string>{"tiny.ppm"});
    auto* builder = static_cast<IDirect3DRMMeshBuilder*>(target->Visuals()[0].Get());
    EXPECT_EQ(builder->Data().faceTexture[0], MeshData::kNoIndex);  // the callback failed
    // Material 1;0;0;0.5 packs as ARGB: alpha 0.5 gives 0x80 and red 1 gives 0xFF, so 0x80FF0000.
    EXPECT_EQ(builder->Data().faceColor[0], 0x80FF0000u);
    EXPECT_FLOAT_EQ(builder->Data().materials[0]->GetPower(), 7.0f);
    EXPECT_FALSE(LastXofWarnings().empty());

    // Without one: the engine looks beside the X file.
    const std::string folder = xoftest::TempPath("texdir");
    // The folder holds the texture beside the X file, so the callback-free load can find tiny.ppm
    // by its folder.
    ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
    std::ofstream(folder + "/tiny.ppm") << "P3\n1 1\n255\n0 255 0\n";
    std::ofstream(folder + "/mesh.x") << file;
    auto second = NewFrame();
    ASSERT_EQ(second->Load((folder + "/mesh.x").c_str(), nullptr, D3DRMLOAD_FROMFILE, nullptr, nullptr), D3DRM_OK)
        << LastXofError();
    auto* textured = static_cast<IDirect3DRMMeshBuilder*>(second->Visuals()[0].Get());
    ASSERT_EQ(textured->Data().textures.size(), 1u);
    EXPECT_EQ(textured->Data().faceTexture[0], 0u);
    // The PPM pixel 0 255 0 reads as opaque green, ARGB 0xFF00FF00.
    EXPECT_EQ(textured->Data().textures[0]->GetImage().pixels.at(0), 0xFF00FF00u);
    std::system(("rm -rf " + folder).c_str());
}

// The texture callback is user code: whatever it throws stays inside Load.
// Out of memory fails the load; anything else counts as the callback
// failing for that texture. The throwing callback serves the second frame,
// after the first frame and its mesh were made.
TEST(XofLoad, ThrowingTextureCallbackNeverEscapes) {
    const std::string file =
        "xof 0302txt 0032\n"
        "Frame First { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; } }\n"
        "Frame Second { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
        " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"t.ppm\"; } } } } }\n";
    struct Thrower {
        int kind;
        RefPtr<IDirect3DRMTexture> handed;
    };
    // Each kind throws something different. Kind 3 first adds a reference and stores the texture
    // in out, so Load must release a texture handed over by a callback that then throws.
    auto callback = [](char*, void* arg, IDirect3DRMTexture** out) -> HRESULT {
        auto* t = static_cast<Thrower*>(arg);
        switch (t->kind) {
            case 0: throw std::runtime_error("disk on fire");
            case 1: throw 42;
            case 2: throw std::bad_alloc();
            default:
                t->handed->AddRef();
                *out = t->handed.Get();
                throw std::runtime_error("after handing a texture over");
        }
    };
    const struct {
        const char* name;
        int kind;
        HRESULT result;
        const char* warning;
    } kCases[] = {
        {"standard exception", 0, D3DRM_OK, "threw: disk on fire"},
        {"anything else", 1, D3DRM_OK, "threw"},
        {"out of memory", 2, E_OUTOFMEMORY, nullptr},
        {"a texture handed over before the throw", 3, D3DRM_OK, "threw: after handing"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto image = std::make_shared<Image>();
        image->width = image->height = 1;
        image->pixels = {0xFFFFFFFFu};
        // The test keeps one reference; after Load that count must be back to 1 in every case.
        Thrower thrower{c.kind, RefPtr<IDirect3DRMTexture>::Adopt(new IDirect3DRMTexture(image, "t.ppm"))};
        auto target = NewFrame();
        D3DRMLOADMEMORY memory{file.data(), static_cast<DWORD>(file.size())};
        // bad_alloc fails the whole load with E_OUTOFMEMORY; any other throw only loses this
        // texture, and the load returns D3DRM_OK.
        EXPECT_EQ(target->Load(&memory, nullptr, D3DRMLOAD_FROMMEMORY, callback, &thrower), c.result);
        EXPECT_EQ(thrower.handed->RefCount(), 1u) << "a texture handed over is released";
        if (FAILED(c.result)) {
            // Even though First and its mesh were already made, a failed load leaves the target
            // without children.
            EXPECT_TRUE(target->Children().empty());
            EXPECT_EQ(LastXofError(), "out of memory");
            continue;
        }
        // Both frames survive; Second's mesh has no texture, and a warning naming the throw is
        // recorded. For a non-standard throw only "threw" is required.
        ASSERT_EQ(target->Children().size(), 2u);
        auto* builder = static_cast<IDirect3DRMMeshBuilder*>(target->Children()[1]->Visuals()[0].Get());
        EXPECT_EQ(builder->Data().faceTexture[0], MeshData::kNoIndex);
        const auto& warnings = LastXofWarnings();
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                                [&](const std::string& w) { return w.find(c.warning) != std::string::npos; }));
    }
}

}  // namespace
