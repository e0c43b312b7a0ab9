// Mesh builders and faces: building, count-first queries, face identity,
// merging frames, boxes, normals and per-face attributes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/Engine.h"

namespace {

struct Root {
    RefPtr<IDirect3DRM> rm;
    Root() { EXPECT_EQ(Direct3DRMCreate(rm.Put()), D3DRM_OK); }
    RefPtr<IDirect3DRMFrame> Frame(IDirect3DRMFrame* parent = nullptr) {
        RefPtr<IDirect3DRMFrame> f;
        EXPECT_EQ(rm->CreateFrame(parent, f.Put()), D3DRM_OK);
        return f;
    }
    RefPtr<IDirect3DRMMeshBuilder> Builder() {
        RefPtr<IDirect3DRMMeshBuilder> b;
        EXPECT_EQ(rm->CreateMeshBuilder(b.Put()), D3DRM_OK);
        return b;
    }
};

// A unit quad in the z = 0 plane, clockwise as seen from -z (its front).
RefPtr<IDirect3DRMMeshBuilder> Quad(Root& root, float x0 = 0, float y0 = 0) {
    auto b = root.Builder();
    b->AddVertex(x0, y0, 0);
    b->AddVertex(x0, y0 + 1, 0);
    b->AddVertex(x0 + 1, y0 + 1, 0);
    b->AddVertex(x0 + 1, y0, 0);
    const DWORD v[] = {0, 1, 2, 3};
    EXPECT_EQ(b->AddFaceIndices(4, v, nullptr, nullptr), D3DRM_OK);
    return b;
}

void ExpectBox(IDirect3DRMMeshBuilder* b, D3DVECTOR lo, D3DVECTOR hi) {
    D3DRMBOX box;
    ASSERT_EQ(b->GetBox(&box), D3DRM_OK);
    EXPECT_NEAR(box.min.x, lo.x, 1e-5f);
    EXPECT_NEAR(box.min.y, lo.y, 1e-5f);
    EXPECT_NEAR(box.min.z, lo.z, 1e-5f);
    EXPECT_NEAR(box.max.x, hi.x, 1e-5f);
    EXPECT_NEAR(box.max.y, hi.y, 1e-5f);
    EXPECT_NEAR(box.max.z, hi.z, 1e-5f);
}

// Only a count pointer with a null array is a size query; a count smaller than needed is refused
// without writing anything, and an array with no count is refused.
TEST(MeshBuilder, GetVerticesIsCountFirst) {
    Root root;
    auto b = Quad(root);
    b->AddNormal(0, 0, -1);
    const DWORD v[] = {0, 2, 3}, n[] = {0, 0, 0};
    ASSERT_EQ(b->AddFaceIndices(3, v, n, nullptr), D3DRM_OK);

    DWORD nv = 0, nn = 0, nf = 0;
    ASSERT_EQ(b->GetVertices(&nv, nullptr, &nn, nullptr, &nf, nullptr), D3DRM_OK);
    EXPECT_EQ(nv, 4u);
    // The face data is one count per face, then a vertex and normal index per corner, then a
    // closing 0: 1 + 8 for the quad, 1 + 6 for the triangle, plus 1, so 17.
    EXPECT_EQ(nn, 1u);
    EXPECT_EQ(nf, 1u + 8 + 1 + 6 + 1);

    std::vector<D3DVECTOR> verts(4, D3DVECTOR{9, 9, 9});
    // The quad has 4 vertices, so a capacity of 3 is too small and the call must fail before
    // touching verts.
    DWORD small = 3;
    EXPECT_EQ(b->GetVertices(&small, verts.data(), nullptr, nullptr, nullptr, nullptr),
              D3DRMERR_BADVALUE);
    EXPECT_EQ(verts[0].x, 9);  // nothing written
    ASSERT_EQ(b->GetVertices(&nv, verts.data(), nullptr, nullptr, nullptr, nullptr), D3DRM_OK);
    EXPECT_EQ(verts[2].x, 1);
    EXPECT_EQ(verts[2].y, 1);

    std::vector<DWORD> data(nf);
    ASSERT_EQ(b->GetVertices(nullptr, nullptr, nullptr, nullptr, &nf, data.data()), D3DRM_OK);
    // Quad corners were added with no normal array, so their normal slot reads as all ones; the
    // triangle's corners point at normal 0.
    const DWORD none = 0xFFFFFFFFu;
    EXPECT_EQ(data, (std::vector<DWORD>{4, 0, none, 1, none, 2, none, 3, none, 3, 0, 0, 2, 0, 3, 0, 0}));
    EXPECT_EQ(b->GetVertices(nullptr, verts.data(), nullptr, nullptr, nullptr, nullptr),
              D3DRMERR_BADVALUE);
}

// cornerNormal keeps one entry per corner across all faces: the first face's three explicit zeros
// stay, and the second face, given no normals, pads with kNoIndex, so entry 3 is its first corner.
TEST(MeshBuilder, FirstFaceKeepsItsNormals) {
    Root root;
    auto b = root.Builder();
    b->AddVertex(0, 0, 0);
    b->AddVertex(1, 0, 0);
    b->AddVertex(0, 1, 0);
    b->AddNormal(0, 0, -1);
    const DWORD v[] = {0, 1, 2}, n[] = {0, 0, 0};
    ASSERT_EQ(b->AddFaceIndices(3, v, n, nullptr), D3DRM_OK);
    EXPECT_EQ(b->Data().cornerNormal, (std::vector<std::uint32_t>{0, 0, 0}));
    ASSERT_EQ(b->AddFaceIndices(3, v, nullptr, nullptr), D3DRM_OK);
    EXPECT_EQ(b->Data().cornerNormal.size(), 6u);
    EXPECT_EQ(b->Data().cornerNormal[3], MeshData::kNoIndex);
}

// Each refused call must leave the builder untouched, which is why the face count is still the
// quad's single face afterwards.
TEST(MeshBuilder, BadFacesAreRefused) {
    Root root;
    auto b = Quad(root);
    const DWORD outside[] = {0, 1, 7};
    const DWORD two[] = {0, 1};
    const DWORD normalOutside[] = {0, 0, 0};
    // Index 7 is past the quad's 4 vertices.
    EXPECT_EQ(b->AddFaceIndices(3, outside, nullptr, nullptr), D3DRMERR_BADVALUE);
    // A face needs at least three corners.
    EXPECT_EQ(b->AddFaceIndices(2, two, nullptr, nullptr), D3DRMERR_BADVALUE);
    EXPECT_EQ(b->AddFaceIndices(3, two, normalOutside, nullptr), D3DRMERR_BADVALUE);
    EXPECT_EQ(b->GetFaceCount(), 1);
    // Valid vertex indices are 0 to 3 here.
    EXPECT_EQ(b->SetVertex(4, 0, 0, 0), D3DRMERR_BADVALUE);
    RefPtr<IDirect3DRMFace> face;
    EXPECT_EQ(b->GetFace(1, face.Put()), D3DRMERR_BADVALUE);
}

TEST(MeshBuilder, BrokenDataWrittenDirectlyIsRefusedNotRead) {
    // Loaders fill MeshData directly; an index past the vertex list must not
    // be followed by any reader.
    Root root;
    auto b = Quad(root);
    // Corner 2 now names vertex 99 of 4; Changed is called after each direct edit, before anything
    // reads the data back.
    b->MutableData().cornerVertex[2] = 99;
    b->Changed();
    DWORD nv = 0, nf = 0;
    EXPECT_EQ(b->GetVertices(&nv, nullptr, nullptr, nullptr, &nf, nullptr), D3DRMERR_BADOBJECT);
    EXPECT_EQ(b->GenerateNormals(), D3DRMERR_BADOBJECT);
    RefPtr<IDirect3DRMFace> face;
    // Fetching the face object still works; only the reads that would follow the bad index report
    // BADOBJECT, and the vertex count comes back as 0.
    ASSERT_EQ(b->GetFace(0, face.Put()), D3DRM_OK);
    D3DVECTOR p, n;
    EXPECT_EQ(face->GetVertex(0, &p, &n), D3DRMERR_BADOBJECT);
    EXPECT_EQ(face->GetNormal(&n), D3DRMERR_BADOBJECT);
    EXPECT_EQ(face->GetVertexCount(), 0);
    ExpectBox(b.Get(), {0, 0, 0}, {1, 1, 0});  // the box reads positions only
    auto other = root.Builder();
    // Merging a broken builder directly is refused outright.
    EXPECT_EQ(other->AddMeshBuilder(b.Get()), D3DRMERR_BADOBJECT);
    b->MutableData().faceStart.back() = 40;  // corner range past the corners
    b->Changed();
    auto frame = root.Frame();
    frame->AddVisual(b.Get());
    // Merging it through a frame succeeds overall but skips this builder, so other gains no faces.
    ASSERT_EQ(other->AddFrame(frame.Get()), D3DRM_OK);
    EXPECT_EQ(other->GetFaceCount(), 0);  // the broken builder is left out
    auto wrap = RefPtr<IDirect3DRMWrap>();
    // A sphere wrap applied to the broken builder must refuse it too.
    root.rm->CreateWrap(D3DRMWRAP_SPHERE, nullptr, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1, wrap.Put());
    EXPECT_EQ(wrap->Apply(b.Get()), D3DRMERR_BADOBJECT);
}

// Asking for the same face index twice, or taking the face from AddFaceIndices, gives one object,
// and a face array hands out those same objects.
TEST(Face, SameFaceSameObjectAndKeepsItsBuilder) {
    Root root;
    auto b = Quad(root);
    const DWORD tri[] = {0, 1, 2};
    RefPtr<IDirect3DRMFace> added;
    ASSERT_EQ(b->AddFaceIndices(3, tri, nullptr, added.Put()), D3DRM_OK);
    RefPtr<IDirect3DRMFace> f1, f1again;
    ASSERT_EQ(b->GetFace(1, f1.Put()), D3DRM_OK);
    ASSERT_EQ(b->GetFace(1, f1again.Put()), D3DRM_OK);
    EXPECT_EQ(f1.Get(), f1again.Get());
    EXPECT_EQ(f1.Get(), added.Get());
    RefPtr<IDirect3DRMFaceArray> faces;
    ASSERT_EQ(b->GetFaces(faces.Put()), D3DRM_OK);
    ASSERT_EQ(faces->GetSize(), 2u);
    RefPtr<IDirect3DRMFace> e0, e1, e1again;
    faces->GetElement(0, e0.Put());
    faces->GetElement(1, e1.Put());
    faces->GetElement(1, e1again.Put());
    EXPECT_EQ(e1.Get(), f1.Get());
    EXPECT_EQ(e1again.Get(), f1.Get());
    EXPECT_NE(e0.Get(), f1.Get());
    // The array holds 2 faces, so index 2 is past the end.
    EXPECT_EQ(faces->GetElement(2, e0.Put()), D3DRMERR_BADVALUE);

    // The face outlives the caller's reference to the builder.
    IDirect3DRMMeshBuilder* raw = b.Get();
    // With the caller's builder and array references gone, f1 still works and raw still reads
    // valid data, so the face keeps its builder alive.
    b = nullptr;
    faces = nullptr;
    EXPECT_EQ(f1->GetVertexCount(), 3);
    f1->SetColorRGB(1, 0, 0);
    // SetColorRGB(1, 0, 0) is stored as opaque red, 0xFFFF0000, in the builder's per-face colour
    // list.
    EXPECT_EQ(raw->Data().faceColor[1], 0xFFFF0000u);
    DWORD count = 0;
    ASSERT_EQ(f1->GetVertices(&count, nullptr, nullptr), D3DRM_OK);
    EXPECT_EQ(count, 3u);
    std::vector<D3DVECTOR> pos(3);
    // The triangle has 3 corners; a capacity of 2 is refused.
    DWORD two = 2;
    EXPECT_EQ(f1->GetVertices(&two, pos.data(), nullptr), D3DRMERR_BADVALUE);
    ASSERT_EQ(f1->GetVertices(&count, pos.data(), nullptr), D3DRM_OK);
    EXPECT_EQ(pos[2].x, 1);
    EXPECT_EQ(f1->GetVertexIndex(2), 2);
    // Corner 3 does not exist on a triangle, so -1 comes back.
    EXPECT_EQ(f1->GetVertexIndex(3), -1);
}

// Points at the running test's local vector; set at the start of the test that registers
// FaceDestroyed.
std::vector<std::uintptr_t>* gFaceDeaths;
// Records the face's app data when it is destroyed, then clears it, so a second run on the same
// object would record 0.
void FaceDestroyed(IDirect3DRMObject* obj, void*) {
    EXPECT_STREQ(obj->ClassName(), "Face");
    gFaceDeaths->push_back(obj->GetAppData());
    obj->SetAppData(0);
}

// A face given app data, a name and a destroy callback survives the caller's last reference and is
// handed out again, until the builder itself is released.
TEST(Face, AFaceCarryingStateIsTheSameObjectUntilTheBuilderGoes) {
    std::vector<std::uintptr_t> deaths;
    gFaceDeaths = &deaths;
    Root root;
    auto b = Quad(root);
    const DWORD tri[] = {0, 1, 2};
    b->AddFaceIndices(3, tri, nullptr, nullptr);
    IDirect3DRMFace* borrowed = nullptr;  // as a wrap record keeps it
    {
        RefPtr<IDirect3DRMFace> face;
        ASSERT_EQ(b->GetFace(1, face.Put()), D3DRM_OK);
        face->SetAppData(42);
        face->SetName("kept");
        face->AddDestroyCallback(FaceDestroyed, nullptr);
        borrowed = face.Get();
    }
    // Leaving the scope dropped the only caller reference, yet no destroy callback ran.
    EXPECT_TRUE(deaths.empty());
    // The builder keeps the face without the face keeping the builder.
    EXPECT_EQ(b->RefCount(), 1u);
    EXPECT_EQ(borrowed->GetAppData(), 42u);  // still a whole object (ASan checks)
    {
        RefPtr<IDirect3DRMObject> found;
        // Looking the face up by name hands out a new reference to the same object.
        ASSERT_EQ(root.rm->GetNamedObject("kept", found.Put()), D3DRM_OK);
        EXPECT_EQ(found.Get(), static_cast<IDirect3DRMObject*>(borrowed));
        EXPECT_EQ(b->RefCount(), 2u);  // referenced again, the face holds its builder
    }
    {
        RefPtr<IDirect3DRMFace> again;
        // Fetching index 1 again yields the stored object with its app data and name intact.
        ASSERT_EQ(b->GetFace(1, again.Put()), D3DRM_OK);
        EXPECT_EQ(again.Get(), borrowed);
        EXPECT_EQ(again->GetAppData(), 42u);
        EXPECT_EQ(again->Name(), "kept");
        RefPtr<IDirect3DRMFace> plain;
        // Face 0 carries no state, so its app data is the default 0.
        b->GetFace(0, plain.Put());
        EXPECT_EQ(plain->GetAppData(), 0u);
    }
    b = nullptr;  // the builder and its faces go: the callback runs once
    EXPECT_EQ(deaths, std::vector<std::uintptr_t>{42});
    RefPtr<IDirect3DRMObject> gone;
    // Once destroyed, the face's name no longer resolves.
    EXPECT_EQ(root.rm->GetNamedObject("kept", gone.Put()), D3DRMERR_NOTFOUND);
}

TEST(Face, AttributesAndNormal) {
    Root root;
    auto b = Quad(root);
    RefPtr<IDirect3DRMFace> face;
    ASSERT_EQ(b->GetFace(0, face.Put()), D3DRM_OK);
    D3DVECTOR n;
    // From corners (0,0), (0,1), (1,1): (0,1,0) × (1,1,0) = (0,0,-1).
    ASSERT_EQ(face->GetNormal(&n), D3DRM_OK);
    EXPECT_FLOAT_EQ(n.z, -1);  // clockwise seen from -z: the front faces -z
    // A face with no colour set reads opaque white.
    EXPECT_EQ(face->GetColor(), 0xFFFFFFFFu);

    RefPtr<IDirect3DRMMaterial> mat;
    root.rm->CreateMaterial(5, mat.Put());
    RefPtr<IDirect3DRMTexture> tex(new IDirect3DRMTexture(nullptr, "t.bmp"));
    tex->Release();  // the RefPtr took its own reference
    ASSERT_EQ(face->SetMaterial(mat.Get()), D3DRM_OK);
    ASSERT_EQ(face->SetTexture(tex.Get()), D3DRM_OK);
    RefPtr<IDirect3DRMMaterial> gotMat;
    RefPtr<IDirect3DRMTexture> gotTex;
    face->GetMaterial(gotMat.Put());
    face->GetTexture(gotTex.Put());
    EXPECT_EQ(gotMat.Get(), mat.Get());
    EXPECT_EQ(gotTex.Get(), tex.Get());
    // Setting a null texture clears the face's own texture.
    ASSERT_EQ(face->SetTexture(nullptr), D3DRM_OK);
    face->GetTexture(gotTex.Put());
    EXPECT_EQ(gotTex.Get(), nullptr);

    // A texture or colour set on the builder is what the face then reports; the colour also
    // reaches vertex colours, checked here on vertex 3.
    b->SetTexture(tex.Get());
    face->GetTexture(gotTex.Put());
    EXPECT_EQ(gotTex.Get(), tex.Get());
    b->SetColor(0xFF00FF00u);
    EXPECT_EQ(face->GetColor(), 0xFF00FF00u);
    EXPECT_EQ(b->GetVertexColor(3), 0xFF00FF00u);

    // For face 0 of the quad, face corner 1 is builder vertex 1, so the coordinates are read back
    // from the builder at index 1.
    face->SetTextureCoordinates(1, 0.25f, 0.75f);
    D3DVALUE u, v;
    ASSERT_EQ(b->GetTextureCoordinates(1, &u, &v), D3DRM_OK);
    EXPECT_EQ(u, 0.25f);
    EXPECT_EQ(v, 0.75f);
}

// GenerateNormals gives one normal per vertex, each pointing -z, and wires corner i to normal i.
TEST(MeshBuilder, GenerateNormalsScaleAndTranslate) {
    Root root;
    auto b = Quad(root);
    ASSERT_EQ(b->GenerateNormals(), D3DRM_OK);
    const MeshData& d = b->Data();
    ASSERT_EQ(d.normals.size(), 4u);
    for (const D3DVECTOR& n : d.normals) EXPECT_FLOAT_EQ(n.z, -1);
    EXPECT_EQ(d.cornerNormal, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // x 0..1 scaled by 2 and moved by 1 gives 1..3; y scaled by 3 gives 0..3; z stays 0; the
    // scaling leaves normals as they were.
    b->Scale(2, 3, 4);
    b->Translate(1, 0, 0);
    ExpectBox(b.Get(), {1, 0, 0}, {3, 3, 0});
    EXPECT_FLOAT_EQ(b->Data().normals[0].z, -1);

    auto empty = root.Builder();
    // A builder with no vertices reports an all-zero box.
    ExpectBox(empty.Get(), {0, 0, 0}, {0, 0, 0});
}

// Clone copies the geometry deeply but not the name and shares materials; CreateMesh gives a Mesh
// that is a visual but not a builder.
TEST(MeshBuilder, CloneIsDeepCreateMeshIsPlain) {
    Root root;
    auto b = Quad(root);
    b->SetName("quad");
    RefPtr<IDirect3DRMMaterial> mat;
    root.rm->CreateMaterial(5, mat.Put());
    b->SetMaterial(mat.Get());
    RefPtr<IDirect3DRMObject> obj;
    ASSERT_EQ(b->Clone(obj.Put()), D3DRM_OK);
    RefPtr<IDirect3DRMMeshBuilder> copy;
    ASSERT_EQ(obj->QueryInterface(copy.Put()), D3DRM_OK);
    EXPECT_TRUE(copy->Name().empty());
    copy->SetVertex(0, -5, 0, 0);
    ExpectBox(b.Get(), {0, 0, 0}, {1, 1, 0});
    EXPECT_EQ(copy->Data().materials[0].Get(), mat.Get());  // shared

    RefPtr<IDirect3DRMMesh> mesh;
    ASSERT_EQ(b->CreateMesh(mesh.Put()), D3DRM_OK);
    EXPECT_STREQ(mesh->ClassName(), "Mesh");
    RefPtr<IDirect3DRMMeshBuilder> notBuilder;
    EXPECT_EQ(mesh->QueryInterface(notBuilder.Put()), E_NOINTERFACE);
    EXPECT_EQ(notBuilder.Get(), nullptr);
    RefPtr<IDirect3DRMVisual> visual;
    EXPECT_EQ(mesh->QueryInterface(visual.Put()), S_OK);
    D3DRMBOX box;
    mesh->GetBox(&box);
    EXPECT_EQ(box.max.x, 1);
}

TEST(MeshBuilderAddFrame, MergesTheSubtreeInTheFramesCoordinates) {
    Root root;
    auto frame = root.Frame();
    // The merge works in frame's own coordinates, so frame's translation is left out.
    frame->AddTranslation(D3DRMCOMBINE_REPLACE, 100, 0, 0);  // not applied
    frame->AddVisual(Quad(root).Get());
    // A grandchild point moves x by 1, then child scales by 2 and adds z 5: x 0..1 becomes 2..4, y
    // 0..2, z 5.
    auto child = root.Frame(frame.Get());
    child->AddScale(D3DRMCOMBINE_REPLACE, 2, 2, 2);
    child->AddTranslation(D3DRMCOMBINE_AFTER, 0, 0, 5);
    auto grandchild = root.Frame(child.Get());
    grandchild->AddTranslation(D3DRMCOMBINE_REPLACE, 1, 0, 0);
    RefPtr<IDirect3DRMMesh> mesh;
    Quad(root)->CreateMesh(mesh.Put());
    grandchild->AddVisual(mesh.Get());  // at (2..4, 0..2, 5) in frame's coordinates

    auto merged = root.Builder();
    ASSERT_EQ(merged->AddFrame(frame.Get()), D3DRM_OK);
    // The box is the union of the plain quad (0..1, 0..1, 0) and the transformed one.
    ExpectBox(merged.Get(), {0, 0, 0}, {4, 2, 5});
    EXPECT_EQ(merged->GetVertexCount(), 8);
    EXPECT_EQ(merged->GetFaceCount(), 2);
    RefPtr<IDirect3DRMFace> second;
    merged->GetFace(1, second.Put());
    // The second face's corners are renumbered after the first quad's 4 vertices.
    EXPECT_EQ(second->GetVertexIndex(0), 4);
    D3DVECTOR p, n;
    // Quad vertex 2 is (1,1,0), which becomes ((1+1)·2, 2, 5) = (4, 2, 5).
    second->GetVertex(2, &p, &n);
    EXPECT_FLOAT_EQ(p.x, 4);
    EXPECT_FLOAT_EQ(p.z, 5);

    auto empty = root.Builder();
    auto bare = root.Frame();
    ASSERT_EQ(empty->AddFrame(bare.Get()), D3DRM_OK);
    ExpectBox(empty.Get(), {0, 0, 0}, {0, 0, 0});
    // A frame with no visuals adds nothing; a null frame is refused.
    EXPECT_EQ(empty->AddFrame(nullptr), D3DRMERR_BADVALUE);
}

TEST(MeshBuilderAddFrame, ProjectiveTransformsDivideByW) {
    Root root;
    auto frame = root.Frame();
    auto child = root.Frame(frame.Get());
    // The w row of 2 halves every point after division: the quad at 2..3 lands at 1..1.5.
    const D3DRMMATRIX4D halve = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 2}};
    child->AddTransform(D3DRMCOMBINE_REPLACE, halve);
    child->AddVisual(Quad(root, 2, 2).Get());
    auto merged = root.Builder();
    ASSERT_EQ(merged->AddFrame(frame.Get()), D3DRM_OK);
    ExpectBox(merged.Get(), {1, 1, 0}, {1.5f, 1.5f, 0});
    EXPECT_FLOAT_EQ(merged->Data().positions[2].x, 1.5f);  // the copy agrees with the box
}

// AddFrame copies geometry at the moment of the call; later source edits and even self-merges or
// mutual merges build on that snapshot.
TEST(MeshBuilderAddFrame, KeepsTheGeometryOfTheMomentOfTheCall) {
    Root root;
    auto frame = root.Frame();
    auto source = Quad(root);
    frame->AddVisual(source.Get());
    auto merged = root.Builder();
    ASSERT_EQ(merged->AddFrame(frame.Get()), D3DRM_OK);
    // Edits of the source after the call do not reach the merged copy,
    // whether the copy was read before (GetBox) or not.
    ExpectBox(merged.Get(), {0, 0, 0}, {1, 1, 0});
    source->SetVertex(0, -7, 0, 0);
    source->Translate(0, 0, 3);
    ExpectBox(merged.Get(), {0, 0, 0}, {1, 1, 0});
    EXPECT_EQ(merged->Data().positions[0].x, 0);

    // A builder merging a frame that shows the builder itself doubles it.
    auto self = Quad(root);
    auto holder = root.Frame();
    holder->AddVisual(self.Get());
    // self appears in holder, so merging holder adds its own single face again: 2.
    ASSERT_EQ(self->AddFrame(holder.Get()), D3DRM_OK);
    EXPECT_EQ(self->GetFaceCount(), 2);

    // Two builders merging each other: each sees the other's state at its call.
    auto a = Quad(root), b = Quad(root, 5, 0);
    auto fa = root.Frame(), fb = root.Frame();
    fa->AddVisual(a.Get());
    fb->AddVisual(b.Get());
    // a takes b's one face, giving 2; b then takes a's current two, giving 3.
    a->AddFrame(fb.Get());  // a: own quad + b's
    b->AddFrame(fa.Get());  // b: own quad + a's two
    EXPECT_EQ(a->GetFaceCount(), 2);
    EXPECT_EQ(b->GetFaceCount(), 3);
    // b's quad spans x 5..6 and a's copies span 0..1 and 5..6, so b's box is 0..6 in x.
    ExpectBox(b.Get(), {0, 0, 0}, {6, 1, 0});
}

}  // namespace

// The box is kept between edits; every kind of change measures it again,
// also one made through the data directly, and a merged copy that takes
// its parts in.
TEST(MeshBuilderBox, FollowsEveryChange) {
    // Each edit builds on the previous one: vertex 0 moves to x -1, z shifts to 2, x doubles to
    // -2..2, a new vertex at (0,5,0) brings z min back to 0 and y max to 5, then a direct data
    // edit sets vertex 1's x to 9 with no Changed call.
    Root root;
    auto b = Quad(root);
    ExpectBox(b.Get(), {0, 0, 0}, {1, 1, 0});
    const struct {
        const char* what;
        std::function<void(IDirect3DRMMeshBuilder*)> edit;
        D3DVECTOR lo, hi;
    } kEdits[] = {
        {"SetVertex", [](auto* m) { m->SetVertex(0, -1, 0, 0); }, {-1, 0, 0}, {1, 1, 0}},
        {"Translate", [](auto* m) { m->Translate(0, 0, 2); }, {-1, 0, 2}, {1, 1, 2}},
        {"Scale", [](auto* m) { m->Scale(2, 1, 1); }, {-2, 0, 2}, {2, 1, 2}},
        {"AddVertex", [](auto* m) { m->AddVertex(0, 5, 0); }, {-2, 0, 0}, {2, 5, 2}},
        {"data", [](auto* m) { m->MutableData().positions[1].x = 9; }, {-2, 0, 0}, {9, 5, 2}},
    };
    for (const auto& e : kEdits) {
        SCOPED_TRACE(e.what);
        e.edit(b.Get());
        ExpectBox(b.Get(), e.lo, e.hi);
    }

    // Measured while settled, then given a frame's contents: the parts count.
    auto merged = Quad(root);
    ExpectBox(merged.Get(), {0, 0, 0}, {1, 1, 0});
    auto frame = root.Frame();
    frame->AddVisual(b.Get());
    ASSERT_EQ(merged->AddFrame(frame.Get()), D3DRM_OK);
    ExpectBox(merged.Get(), {-2, 0, 0}, {9, 5, 2});
    // A face count query and a zero translation must leave the merged box unchanged.
    merged->GetFaceCount();  // may take the parts in
    merged->Translate(0, 0, 0);
    ExpectBox(merged.Get(), {-2, 0, 0}, {9, 5, 2});
}
