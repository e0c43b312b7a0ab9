// Out of memory at every point of a load or a save, one allocation at a
// time: the call returns E_OUTOFMEMORY (no exception escapes) and changes
// nothing, or it succeeds completely.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FailingAllocator.h"
#include "engine/Frame.h"
#include "engine/MeshBuilder.h"
#include "engine/Texture.h"
#include "engine/XofError.h"

namespace {

// The top level holds the material Shared, frame A, mesh Loose, frame B and mesh Kept. The texture
// filename makes each load call MakeTexture. The size excludes the terminating NUL.
const char kScene[] =
    "xof 0302txt 0032\n"
    "Material Shared { 1;0;0;1;; 5; 1;1;1;; 0;0;0;; TextureFilename { \"wood.ppm\"; } }\n"
    "Frame A {\n"
    " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1;; }\n"
    " Mesh InA { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; {Shared} } }\n"
    " Frame A2 { }\n"
    "}\n"
    "Mesh Loose { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 1; 4;0,1,2,3;;\n"
    " MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; } }\n"
    "Frame B { Frame B1 { } }\n"
    "Mesh Kept { 3; 0;0;0;, 2;0;0;, 0;2;0;; 1; 3;0,1,2;; }\n";

// Texture callback that returns a one-pixel image named after the file, so its own allocations
// also fall under the failing allocator.
HRESULT MakeTexture(char* name, void*, IDirect3DRMTexture** out) {
    auto image = std::make_shared<Image>();
    image->width = image->height = 1;
    image->pixels = {0xFF00FF00u};
    *out = new IDirect3DRMTexture(image, name);
    return D3DRM_OK;
}

// Runs `call` with the n-th allocation failing for n = 0, 1, ... until a run
// needs no more allocations than that; `check` sees every result. Returns
// the number of allocations the call makes.
// The allocation EveryAllocationFailing makes fail, for calls that must
// prepare before they arm it again.
long armedAt = 0;

template <class Call, class Check>
long EveryAllocationFailing(Call call, Check check) {
    // The cap bounds the search; each pass makes the n-th allocation made during call fail.
    for (long n = 0; n < 100000; ++n) {
        armedAt = n;
        failing::FailAt(n);
        const HRESULT hr = call();
        const bool fired = failing::Fired();
        // Disarming before the check keeps the check's own allocations, such as trace strings,
        // from being the one that fails.
        failing::Disarm();
        // If the armed failure never fired, the call made no more than n allocations, so it must
        // have succeeded, and n is returned as its count.
        if (!fired) {
            EXPECT_EQ(hr, D3DRM_OK) << LastXofError();
            return n;
        }
        SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
        check(hr);
        // Stops at the first broken check instead of repeating the same failure for every later n.
        if (::testing::Test::HasFailure()) return n;
    }
    ADD_FAILURE() << "the call never ran to the end";
    return 0;
}

template <class T>
std::vector<const IDirect3DRMObject*> Pointers(const std::vector<RefPtr<T>>& list) {
    std::vector<const IDirect3DRMObject*> out;
    // Only object identities are kept, so a comparison catches replaced or reordered entries and
    // not just changed counts.
    for (const auto& p : list) out.push_back(p.Get());
    return out;
}

TEST(XofOutOfMemory, FrameLoadAttachesNothingUnlessItSucceeds) {
    const struct {
        const char* name;
        D3DRMLOADOPTIONS options;
    } kCases[] = {
        {"new objects", 0},
        // "Kept" is then the builder the frame already shows.
        {"reusing a visual the frame already shows", D3DRMLOAD_INSTANCEBYREFERENCE},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto old = RefPtr<IDirect3DRMFrame>::Adopt(new IDirect3DRMFrame());
        auto kept = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
        kept->SetName("Kept");
        RefPtr<IDirect3DRMFrame> target;
        std::vector<const IDirect3DRMObject*> children, visuals;
        D3DRMLOADMEMORY memory{kScene, sizeof kScene - 1};
        // Each pass rebuilds the target with old as child and kept as visual while disarmed, and
        // takes the before-snapshots. It then re-arms at armedAt, so only allocations inside Load
        // are counted.
        auto load = [&] {
            failing::Disarm();
            target = RefPtr<IDirect3DRMFrame>::Adopt(new IDirect3DRMFrame());
            target->AddChild(old.Get());
            target->AddVisual(kept.Get());
            children = Pointers(target->Children());
            visuals = Pointers(target->Visuals());
            failing::FailAt(armedAt);
            return target->Load(&memory, nullptr, D3DRMLOAD_FROMMEMORY | c.options, MakeTexture, nullptr);
        };
        // A pass whose armed failure fired can still succeed. Only a failed result must report out
        // of memory and leave both lists exactly as snapshotted.
        const long allocations = EveryAllocationFailing(load, [&](HRESULT hr) {
            if (SUCCEEDED(hr)) return;
            EXPECT_EQ(hr, E_OUTOFMEMORY);
            EXPECT_EQ(LastXofError(), "out of memory");
            EXPECT_EQ(Pointers(target->Children()), children);
            EXPECT_EQ(Pointers(target->Visuals()), visuals);
        });
        // More than 50 failure points shows the loop walked deep into the load instead of ending
        // early.
        EXPECT_GT(allocations, 50);
        // The run that succeeded attached the file's top level.
        ASSERT_EQ(target->Children().size(), 3u);
        // Index 0 stays old, attached before the load, and the file's frames A and B follow in
        // file order.
        EXPECT_EQ(target->Children()[1]->Name(), "A");
        EXPECT_EQ(target->Children()[2]->Name(), "B");
        EXPECT_EQ(target->Visuals()[0].Get(), kept.Get());
    }
}

TEST(XofOutOfMemory, MeshBuilderLoadKeepsTheOldGeometryUnlessItSucceeds) {
    auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    builder->AddVertex(1, 2, 3);
    builder->AddVertex(4, 5, 6);
    D3DRMLOADMEMORY memory{kScene, sizeof kScene - 1};
    // The builder is not rebuilt between passes, so every failed pass must still see the two
    // vertices added above, the second at (4, 5, 6).
    EveryAllocationFailing(
        [&] {
            return builder->Load(&memory, "Loose", D3DRMLOAD_FROMMEMORY | D3DRMLOAD_BYNAME, MakeTexture, nullptr);
        },
        [&](HRESULT hr) {
            if (SUCCEEDED(hr)) return;
            EXPECT_EQ(hr, E_OUTOFMEMORY);
            ASSERT_EQ(builder->GetVertexCount(), 2);
            D3DVECTOR v;
            builder->GetVertex(1, &v);
            EXPECT_EQ(v.y, 5.0f);
        });
    // The successful pass replaced them with the four vertices of Loose.
    EXPECT_EQ(builder->GetVertexCount(), 4);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    // An unopenable folder yields an empty set; the entries "." and ".." are skipped.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        ::closedir(dir);
    }
    return names;
}

TEST(XofOutOfMemory, SaveKeepsTheOldFileUnlessItSucceeds) {
    const std::string folder = ::testing::TempDir() + "xof_oom_" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string target = folder + "/mesh.x";
    // The placeholder text is not an X file, so any rewrite of it shows.
    std::ofstream(target) << "the old file";
    auto builder = RefPtr<IDirect3DRMMeshBuilder>::Adopt(new IDirect3DRMMeshBuilder());
    D3DRMLOADMEMORY memory{kScene, sizeof kScene - 1};
    ASSERT_EQ(builder->Load(&memory, "InA", D3DRMLOAD_FROMMEMORY | D3DRMLOAD_BYNAME, MakeTexture, nullptr), D3DRM_OK);
    for (D3DRMXOFFORMAT format : {D3DRMXOF_TEXT, D3DRMXOF_BINARY}) {
        SCOPED_TRACE(format == D3DRMXOF_TEXT ? "text" : "binary");
        std::string before = ReadAll(target);
        EveryAllocationFailing([&] { return builder->Save(target.c_str(), format, D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES); },
                               [&](HRESULT hr) {
                                   // A pass that fired yet succeeded rewrote the file, so its
                                   // contents become the new baseline. A failed pass must leave it
                                   // byte for byte, with no other file in the folder.
                                   if (SUCCEEDED(hr)) before = ReadAll(target);
                                   else EXPECT_EQ(hr, E_OUTOFMEMORY);
                                   EXPECT_EQ(ReadAll(target), before);
                                   EXPECT_EQ(FolderEntries(folder), std::set<std::string>{"mesh.x"});
                               });
        // Bytes 8 to 11 of the header name the format, as "txt " in "xof 0302txt 0032", so this
        // shows the last save wrote the requested format.
        EXPECT_EQ(ReadAll(target).substr(8, 4), format == D3DRMXOF_TEXT ? "txt " : "bin ");
    }
    std::system(("rm -rf " + folder).c_str());
}

}  // namespace
