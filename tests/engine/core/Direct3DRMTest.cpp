// The root object: process-wide named lookup and search path, texture
// loading, and object creation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/Engine.h"

namespace {

namespace fs = std::filesystem;

// Each call creates a separate root. The tests rely on named lookup and the search path being
// shared between roots: a name set through one root is found through another.
RefPtr<IDirect3DRM> Root() {
    RefPtr<IDirect3DRM> rm;
    EXPECT_EQ(Direct3DRMCreate(rm.Put()), D3DRM_OK);
    return rm;
}

TEST(NamedObjects, FoundThroughAnyRootMostRecentFirst) {
    auto one = Root(), two = Root();
    RefPtr<IDirect3DRMFrame> first, second;
    one->CreateFrame(nullptr, first.Put());
    two->CreateFrame(nullptr, second.Put());
    first->SetName("core-test-shared");
    RefPtr<IDirect3DRMObject> found;
    ASSERT_EQ(two->GetNamedObject("core-test-shared", found.Put()), D3DRM_OK);
    EXPECT_EQ(found.Get(), static_cast<IDirect3DRMObject*>(first.Get()));
    // Two live objects now share the name, and the lookup answers with the one named last.
    second->SetName("core-test-shared");
    ASSERT_EQ(one->GetNamedObject("core-test-shared", found.Put()), D3DRM_OK);
    EXPECT_EQ(found.Get(), static_cast<IDirect3DRMObject*>(second.Get()));
    found = nullptr;
    // Renamed or destroyed objects leave the lookup; the older one shows again.
    second->SetName("core-test-other");
    ASSERT_EQ(one->GetNamedObject("core-test-shared", found.Put()), D3DRM_OK);
    EXPECT_EQ(found.Get(), static_cast<IDirect3DRMObject*>(first.Get()));
    // The test's extra reference to first is dropped, so that clearing first on the next line
    // destroys it.
    found = nullptr;
    first = nullptr;
    // On NOTFOUND the out pointer is also cleared to null.
    EXPECT_EQ(one->GetNamedObject("core-test-shared", found.Put()), D3DRMERR_NOTFOUND);
    EXPECT_EQ(found.Get(), nullptr);
    // Names are exact and case-sensitive.
    EXPECT_EQ(one->GetNamedObject("CORE-TEST-OTHER", found.Put()), D3DRMERR_NOTFOUND);
    EXPECT_EQ(one->GetNamedObject("core-test-other", found.Put()), D3DRM_OK);
}

// These are globals because the destroy callback is a plain function whose argument is not used
// here.
const char* gLookupName;
bool gFoundWhileDying;
// Runs while the object is being destroyed: it asks a fresh root for the dying object's name and
// records whether the lookup succeeded.
void LookUpSelf(IDirect3DRMObject*, void*) {
    auto rm = Root();
    RefPtr<IDirect3DRMObject> found;
    gFoundWhileDying = SUCCEEDED(rm->GetNamedObject(gLookupName, found.Put()));
}

TEST(NamedObjects, ADyingObjectIsNotFound) {
    auto rm = Root();
    RefPtr<IDirect3DRMMeshBuilder> b;
    rm->CreateMeshBuilder(b.Put());
    b->SetName("core-test-dying");
    gLookupName = "core-test-dying";
    // Set to true first, so a false result also proves that the callback ran.
    gFoundWhileDying = true;
    b->AddDestroyCallback(LookUpSelf, nullptr);
    // This drops the only reference: b is destroyed and LookUpSelf runs.
    b = nullptr;
    EXPECT_FALSE(gFoundWhileDying);
}

struct TempDir {
    fs::path path;
    fs::path oldCwd = fs::current_path();
    TempDir() {
        // The process id in the name keeps test processes that run at the same time from sharing
        // the directory.
        path = fs::temp_directory_path() / ("quorrel_core_" + std::to_string(::getpid()));
        fs::create_directories(path / "search");
        fs::create_directories(path / "model");
    }
    ~TempDir() {
        // The old working directory is restored before removal, so the process is not left inside
        // a deleted directory. The search path shared through Root() is then reset for later
        // tests.
        fs::current_path(oldCwd);
        fs::remove_all(path);
        Root()->SetSearchPath("");
    }
    void Write(const fs::path& rel, const std::string& bytes) {
        std::ofstream(path / rel, std::ios::binary) << bytes;
    }
};

TEST(Textures, LookedUpInCurrentDirectoryThenSearchPathThenFolder) {
    TempDir dir;
    // Each PPM is one pixel of a different colour (red, green, blue), so the loaded pixel shows
    // which file was found. broken.bmp starts with "BM" but holds no valid image.
    dir.Write("here.ppm", "P3 1 1 255 255 0 0");
    dir.Write("search/far.ppm", "P3 1 1 255 0 255 0");
    dir.Write("model/near.ppm", "P3 1 1 255 0 0 255");
    dir.Write("search/broken.bmp", "BM not really");
    // With the working directory here, "here.ppm" is found in the current directory.
    fs::current_path(dir.path);
    auto rm = Root();
    ASSERT_EQ(rm->SetSearchPath((dir.path / "nowhere").string().c_str()), D3DRM_OK);
    // Adding through a different root appends to the path set on rm, which shows that the path is
    // shared.
    ASSERT_EQ(Root()->AddSearchPath((dir.path / "search").string().c_str()), D3DRM_OK);

    RefPtr<IDirect3DRMTexture> t;
    ASSERT_EQ(rm->LoadTexture("here.ppm", t.Put()), D3DRM_OK);
    // The text "255 0 0" becomes 0xFFFF0000: full alpha in the top byte, then red.
    EXPECT_EQ(t->GetImage().pixels[0], 0xFFFF0000u);
    ASSERT_EQ(rm->LoadTexture("far.ppm", t.Put()), D3DRM_OK);
    EXPECT_EQ(t->FileName(), "far.ppm");
    EXPECT_EQ(t->GetImage().pixels[0], 0xFF00FF00u);
    // near.ppm is only in model/, which is neither the working directory nor on the path; the
    // failed load leaves t null.
    EXPECT_EQ(rm->LoadTexture("near.ppm", t.Put()), D3DRMERR_FILENOTFOUND);
    EXPECT_EQ(t.Get(), nullptr);
    ASSERT_EQ(IDirect3DRM::LoadTextureFrom("near.ppm", (dir.path / "model").string().c_str(), t.Put()),
              D3DRM_OK);
    EXPECT_EQ(t->GetImage().pixels[0], 0xFF0000FFu);
    // Backslashes are taken as separators, so "search\far.ppm" resolves under the working
    // directory.
    ASSERT_EQ(rm->LoadTexture("search\\far.ppm", t.Put()), D3DRM_OK);  // Windows separators
    // The program asks for ".BMP" and ".PPM"; the file's extension may differ in case.
    // The texture is named after the spelling that exists.
    ASSERT_EQ(rm->LoadTexture("far.PPM", t.Put()), D3DRM_OK);
    DWORD nameSize = 0;
    t->GetName(&nameSize, nullptr);
    // 8 is the length of "far.ppm" plus its terminating NUL, and it reflects the existing spelling
    // rather than the requested "far.PPM".
    EXPECT_EQ(nameSize, 8u);
    EXPECT_EQ(t->Name(), "far.ppm");
    EXPECT_EQ(t->FileName(), "far.ppm");
    EXPECT_EQ(rm->LoadTexture("far.bmp", t.Put()), D3DRMERR_FILENOTFOUND);
    // A file that is found but cannot be read gives BADFILE, not FILENOTFOUND.
    EXPECT_EQ(rm->LoadTexture("broken.bmp", t.Put()), D3DRMERR_BADFILE);
    EXPECT_EQ(rm->LoadTexture(nullptr, t.Put()), D3DRMERR_BADVALUE);

    // The path reads back joined by ';', with the size checked.
    DWORD size = 0;
    ASSERT_EQ(rm->GetSearchPath(&size, nullptr), D3DRM_OK);
    const std::string expected = (dir.path / "nowhere").string() + ";" + (dir.path / "search").string();
    // The reported size counts the terminating NUL.
    EXPECT_EQ(size, expected.size() + 1);
    std::string buffer(size, '\0');
    DWORD tooSmall = size - 1;
    // A buffer one byte short is refused with BADVALUE.
    EXPECT_EQ(rm->GetSearchPath(&tooSmall, buffer.data()), D3DRMERR_BADVALUE);
    ASSERT_EQ(rm->GetSearchPath(&size, buffer.data()), D3DRM_OK);
    EXPECT_EQ(std::string(buffer.c_str()), expected);
}

TEST(Texture, DefaultsAndClone) {
    RefPtr<IDirect3DRMTexture> t(new IDirect3DRMTexture(nullptr, "x.bmp"));
    t->Release();
    EXPECT_EQ(t->GetColors(), 8u);
    EXPECT_EQ(t->GetShades(), 16u);
    EXPECT_EQ(t->GetDecalScale(), 1u);
    t->SetDecalOrigin(3, 4);
    t->SetDecalTransparency(1);
    RefPtr<IDirect3DRMObject> obj;
    ASSERT_EQ(t->Clone(obj.Put()), D3DRM_OK);
    RefPtr<IDirect3DRMTexture> copy;
    ASSERT_EQ(obj->QueryInterface(copy.Put()), D3DRM_OK);
    LONG x, y;
    copy->GetDecalOrigin(&x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(copy->GetDecalTransparency(), 1);
    // The clone shares the image object instead of copying it, and carries the file name and decal
    // settings.
    EXPECT_EQ(copy->SharedImage(), t->SharedImage());
    EXPECT_EQ(copy->FileName(), "x.bmp");
}

TEST(Light, DefaultsCloneAndEnableFrameLifetime) {
    auto rm = Root();
    RefPtr<IDirect3DRMLight> light;
    ASSERT_EQ(rm->CreateLightRGB(D3DRMLIGHT_SPOT, 0.5f, 0.5f, 0.5f, light.Put()), D3DRM_OK);
    // 0.5 times 255 is 127.5, which rounds to 0x80 in each colour byte, with alpha 0xFF.
    EXPECT_EQ(light->GetColor(), 0xFF808080u);
    EXPECT_EQ(light->GetRange(), 256.0f);
    EXPECT_EQ(light->GetConstantAttenuation(), 1.0f);
    EXPECT_STREQ(light->ClassName(), "Light");
    RefPtr<IDirect3DRMVisual> notVisual;
    // A light is not a visual, so asking for that interface fails.
    EXPECT_EQ(light->QueryInterface(notVisual.Put()), E_NOINTERFACE);
    RefPtr<IDirect3DRMFrame> frame;
    rm->CreateFrame(nullptr, frame.Put());
    light->SetEnableFrame(frame.Get());
    light->SetPenumbra(0.9f);
    RefPtr<IDirect3DRMObject> obj;
    light->Clone(obj.Put());
    RefPtr<IDirect3DRMLight> copy;
    obj->QueryInterface(copy.Put());
    EXPECT_EQ(copy->GetPenumbra(), 0.9f);
    EXPECT_EQ(copy->EnableFrame(), frame.Get());
    // The frame is destroyed although both lights name it as their enable frame, so lights do not
    // keep it alive, and both forget it.
    frame = nullptr;  // destroyed: both lights forget it
    EXPECT_EQ(light->EnableFrame(), nullptr);
    EXPECT_EQ(copy->EnableFrame(), nullptr);
    // A value outside the light types the code accepts is refused with BADVALUE.
    EXPECT_EQ(rm->CreateLight(static_cast<D3DRMLIGHTTYPE>(5), 0, light.Put()), D3DRMERR_BADVALUE);
}

TEST(Material, PowerSpecularEmissive) {
    auto rm = Root();
    RefPtr<IDirect3DRMMaterial> m;
    // The argument to CreateMaterial is the power, which the clone later reports as 12. Specular
    // starts at 1 and emissive at 0.
    ASSERT_EQ(rm->CreateMaterial(12, m.Put()), D3DRM_OK);
    D3DVALUE r, g, b;
    m->GetSpecular(&r, &g, &b);
    EXPECT_EQ(r, 1);
    m->GetEmissive(&r, &g, &b);
    EXPECT_EQ(r, 0);
    m->SetEmissive(0.1f, 0.2f, 0.3f);
    RefPtr<IDirect3DRMObject> obj;
    m->Clone(obj.Put());
    RefPtr<IDirect3DRMMaterial> copy;
    obj->QueryInterface(copy.Put());
    EXPECT_EQ(copy->GetPower(), 12);
    copy->GetEmissive(&r, &g, &b);
    EXPECT_EQ(b, 0.3f);
}

TEST(Colors, ComponentsAreClampedAndRounded) {
    EXPECT_EQ(D3DRMCreateColorRGB(1, 0.5f, 0), 0xFFFF8000u);
    // 2 clamps to 0xFF and -1 to 0x00; 0.999 times 255 is 254.7, which rounds up to 0xFF.
    EXPECT_EQ(D3DRMCreateColorRGB(2, -1, 0.999f), 0xFFFF00FFu);
    EXPECT_EQ(D3DRMCreateColorRGBA(0, 0, 0, 0.5f), 0x80000000u);
    EXPECT_FLOAT_EQ(D3DRMColorGetRed(0xFF800000u), 128 / 255.0f);
    EXPECT_FLOAT_EQ(D3DRMColorGetAlpha(0x40000000u), 64 / 255.0f);
    D3DVECTOR zero{}, n{0, 0, 1}, ray{1, 1, 0}, r;
    // Normalizing a zero vector gives an x of 1 rather than dividing by zero.
    D3DRMVectorNormalize(&zero);
    EXPECT_EQ(zero.x, 1);
    // The expectations match 2(N·ray)N − ray. Here N·ray is 0, so the result is −ray, which is
    // (−1, −1, 0).
    D3DRMVectorReflect(&r, &ray, &n);
    EXPECT_FLOAT_EQ(r.x, -1);
    EXPECT_FLOAT_EQ(r.y, -1);
    D3DVECTOR a{3, 4, 0};
    // A 3-4-5 triangle, so the length is exactly 5.
    EXPECT_FLOAT_EQ(D3DRMVectorModulus(&a), 5);
}

}  // namespace
