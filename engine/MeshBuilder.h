#pragma once
// A mesh builder: editable geometry (vertices, normals, texture coordinates,
// faces with colours, materials and textures). Faces are live views into
// the builder (see Face.h).
#include <string>
#include <unordered_map>

#include "engine/Frame.h"
#include "engine/MeshData.h"
#include "engine/Object.h"
#include "engine/ObjectArray.h"

class IDirect3DRMFace;
class IDirect3DRMMaterial;
class IDirect3DRMMesh;
class IDirect3DRMTexture;
class XofSink;

class IDirect3DRMMeshBuilder : public IDirect3DRMVisual {
public:
    IDirect3DRMMeshBuilder();
    ~IDirect3DRMMeshBuilder() override;

    // A deep copy: geometry, colours, normals and texture coordinates are
    // copied; materials and textures are shared; the copy has no name.
    HRESULT Clone(IDirect3DRMObject** out) override;
    const char* ClassName() const override { return "Builder"; }

    // Loads the first mesh of an X file (in file order, wherever it stands),
    // replacing this builder's contents. Arguments as IDirect3DRMFrame::Load.
    HRESULT Load(const void* source, const void* objectId, D3DRMLOADOPTIONS options,
                 D3DRMLOADTEXTURECALLBACK callback, void* arg);
    // Writes this builder as an X file. The file is written beside fileName
    // and renamed over it once complete and flushed to disk, keeping an
    // existing file's permission bits; on any failure the old file is left
    // byte for byte as it was, no new file remains, and LastXofError() names
    // the path and the reason. D3DRMXOF_COMPRESSED is refused with
    // D3DRMERR_BADVALUE; a failed write gives D3DRMERR_BADFILE, running out
    // of memory E_OUTOFMEMORY.
    HRESULT Save(const char* fileName, D3DRMXOFFORMAT format, D3DRMSAVEOPTIONS options);
    // Writes this builder as Save would into *out (replacing its contents)
    // without touching the file system. nameInFile, when given, is the mesh's
    // name in the text in place of the builder's own. Every name goes into
    // the text as XofSafeName (engine/XofNames.h) makes it. Same results as
    // Save.
    HRESULT SaveToString(std::string* out, D3DRMXOFFORMAT format, D3DRMSAVEOPTIONS options,
                         const char* nameInFile = nullptr);
    // Appends to *out the Mesh data object alone, in text, as Save writes it
    // after the file's Header object (D3DRMXOFSAVE_TEMPLATES has no effect):
    // for writers of files of their own that hold meshes. Names as
    // SaveToString; every line ends with "\r\n" when crlf, else "\n". On
    // failure *out is as it was; results as SaveToString.
    HRESULT AppendMeshText(std::string* out, D3DRMSAVEOPTIONS options, const char* nameInFile, bool crlf);
    // The same text handed to sink in pieces, never held whole:
    // D3DRMERR_BADFILE when the sink refuses a piece (what it took stays).
    HRESULT WriteMeshText(XofSink* sink, D3DRMSAVEOPTIONS options, const char* nameInFile, bool crlf);

    // Whole-builder edits.
    HRESULT Scale(D3DVALUE sx, D3DVALUE sy, D3DVALUE sz);
    HRESULT Translate(D3DVALUE tx, D3DVALUE ty, D3DVALUE tz);
    HRESULT SetColorSource(D3DRMCOLORSOURCE source);
    D3DRMCOLORSOURCE GetColorSource();
    // Box of all vertices; an empty builder gives the box (0,0,0)-(0,0,0)
    // with D3DRM_OK. Vertices with a NaN or infinite coordinate (also after
    // a merged part's transform) are left out, so the box is always finite;
    // with no finite vertex it is (0,0,0)-(0,0,0).
    HRESULT GetBox(D3DRMBOX* out);
    // One normal per face corner, averaged over the faces sharing a vertex.
    HRESULT GenerateNormals();
    // Sets every face (and vertex) colour / texture / material.
    HRESULT SetColor(D3DCOLOR color);
    HRESULT SetColorRGB(D3DVALUE r, D3DVALUE g, D3DVALUE b);
    HRESULT SetTexture(IDirect3DRMTexture* texture);
    HRESULT SetMaterial(IDirect3DRMMaterial* material);

    // Merges another builder / every builder below a frame (the frame's
    // visuals and its subtree's, each transformed into the frame's own
    // coordinates; the frame's own transform is not applied). Frames used as
    // visuals are merged with their transform. The merged geometry is the
    // one at the time of the call; AddFrame records its sources and copies
    // them only when something reads or edits this builder's data, so
    // AddFrame followed by GetBox walks each vertex once and copies nothing.
    HRESULT AddMeshBuilder(IDirect3DRMMeshBuilder* other);
    HRESULT AddFrame(IDirect3DRMFrame* frame);

    // Building.
    // Returns the new vertex's index.
    int AddVertex(D3DVALUE x, D3DVALUE y, D3DVALUE z);
    int AddNormal(D3DVALUE x, D3DVALUE y, D3DVALUE z);
    // Adds a face with the given vertex indices (and optional normal indices,
    // same count). *out, when given, receives the new face.
    HRESULT AddFaceIndices(DWORD count, const DWORD* vertices, const DWORD* normals,
                           IDirect3DRMFace** out);

    // Queries.
    int GetVertexCount();
    int GetFaceCount();
    HRESULT GetFaces(IDirect3DRMFaceArray** out);
    HRESULT GetFace(DWORD index, IDirect3DRMFace** out);
    // Count-first contract: with null arrays the counts are returned; with
    // arrays, each count must be at least what is needed (else
    // D3DRMERR_BADVALUE) and is set to what was written. faceData is, for
    // each face, its corner count then (vertex index, normal index) pairs,
    // ended by a 0; a corner without a normal has normal index 0xFFFFFFFF.
    // Nothing is written when a check fails.
    HRESULT GetVertices(DWORD* vertexCount, D3DVECTOR* vertices, DWORD* normalCount,
                        D3DVECTOR* normals, DWORD* faceDataSize, DWORD* faceData);
    HRESULT SetVertex(DWORD index, D3DVALUE x, D3DVALUE y, D3DVALUE z);
    HRESULT GetVertex(DWORD index, D3DVECTOR* out);
    HRESULT SetNormal(DWORD index, D3DVALUE x, D3DVALUE y, D3DVALUE z);
    HRESULT SetTextureCoordinates(DWORD index, D3DVALUE u, D3DVALUE v);
    HRESULT GetTextureCoordinates(DWORD index, D3DVALUE* u, D3DVALUE* v);
    HRESULT SetVertexColor(DWORD index, D3DCOLOR color);
    HRESULT SetVertexColorRGB(DWORD index, D3DVALUE r, D3DVALUE g, D3DVALUE b);
    D3DCOLOR GetVertexColor(DWORD index);

    // A plain mesh ("Mesh") holding a copy of this geometry.
    HRESULT CreateMesh(IDirect3DRMMesh** out);

    // Direct access for the engine's loaders, writer and renderer. Callers
    // that change the data call Changed() afterwards.
    const MeshData& Data() const;
    MeshData& MutableData();
    void Changed();
    // Changes with every edit; lets caches notice them. Generations come from
    // one process-wide increasing counter, so no two objects ever share one.
    std::uint64_t Generation() const { return generation_; }

private:
    friend class IDirect3DRMFace;
    void ForgetFace(IDirect3DRMFace* face);
    void OnFinalRelease() override;

    // A source recorded by AddFrame and not yet copied in.
    struct PendingPart {
        RefPtr<IDirect3DRMVisual> source;  // the builder or mesh, kept alive
        const MeshData* data;              // its geometry
        D3DVALUE matrix[4][4];             // into this builder's coordinates
        bool transformed;                  // false: identity
    };
    // Copies the pending parts in, in order.
    void Materialize() const;
    // Called before this builder's geometry changes: builders that recorded
    // it as a pending source copy it first.
    void AboutToChange();
    void DropPending() const;
    // Grows box by this builder's own vertices (not its pending parts),
    // measured once per generation: the status bars and the selection
    // overlay ask for the box of a mesh of millions of vertices every frame.
    void GrowByOwnBox(D3DRMBOX* box, bool* any) const;

    mutable MeshData data_;
    mutable std::vector<PendingPart> pending_;
    // Builders with a pending part that reads this builder (not referenced).
    mutable std::vector<IDirect3DRMMeshBuilder*> dependents_;
    // Face objects by index: referenced ones, and unreferenced ones kept for
    // what they carry (see Face.h), which this builder destroys.
    std::unordered_map<DWORD, IDirect3DRMFace*> liveFaces_;
    bool dying_ = false;
    std::uint64_t generation_ = 0;
    struct OwnBox {
        std::uint64_t generation = 0;  // 0: not measured
        D3DRMBOX box{};
        bool any = false;
    };
    mutable OwnBox ownBox_;
};
