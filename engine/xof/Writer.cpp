/*
 * Writes one mesh as an X file, in text or binary. The public calls choose where the bytes go: a
 * replacing file, a string or a caller's sink. EmitMesh walks the mesh once and hands each piece
 * to a MeshEmitter, which encodes it. PlanMaterials first folds each face's (material, colour,
 * texture) into a list of distinct entries with per-face indices. Optional blocks follow the save
 * options and are written only when their data matches the vertex or corner counts. Output is
 * flushed after the walk, and a file is committed only after that.
 */
#include "engine/xof/Writer.h"

#include <map>
#include <tuple>
#include <vector>

#include "engine/Material.h"
#include "engine/Texture.h"
#include "engine/XofNames.h"
#include "engine/xof/BinaryMeshEmitter.h"
#include "engine/xof/OutputBuffer.h"
#include "engine/xof/ReplacingFile.h"
#include "engine/xof/TextMeshEmitter.h"
#include "engine/xof/XofCommon.h"

namespace xof {
namespace {

// One entry of the written material list: a distinct (material, face
// colour, texture) of the faces.
struct SaveMaterial {
    // A null material or texture means the face has none. The colour is the ARGB face colour;
    // MaterialValues takes alpha from its top byte.
    IDirect3DRMMaterial* material;
    D3DCOLOR color;
    IDirect3DRMTexture* texture;
};

// list holds the distinct entries in the order faces first use them. faceIndex gives each face's
// position in list.
struct MaterialPlan {
    std::vector<SaveMaterial> list;
    std::vector<std::uint32_t> faceIndex;
};

MaterialPlan PlanMaterials(const MeshData& d) {
    MaterialPlan plan;
    const std::uint32_t faces = d.FaceCount();
    plan.faceIndex.resize(faces);
    // seen maps each triple to its list position. lastKey and last cache the previous face's
    // triple, so a run of faces with equal triples skips the map lookup.
    std::map<std::tuple<const void*, D3DCOLOR, const void*>, std::uint32_t> seen;
    std::tuple<const void*, D3DCOLOR, const void*> lastKey{nullptr, 0, nullptr};
    std::uint32_t last = MeshData::kNoIndex;
    for (std::uint32_t f = 0; f < faces; ++f) {
        IDirect3DRMMaterial* m = nullptr;
        IDirect3DRMTexture* t = nullptr;
        // A missing per-face table or an out-of-range index reads as no material or no texture. A
        // missing colour reads as white, 0xFFFFFFFF.
        if (f < d.faceMaterial.size() && d.faceMaterial[f] < d.materials.size()) m = d.materials[d.faceMaterial[f]].Get();
        if (f < d.faceTexture.size() && d.faceTexture[f] < d.textures.size()) t = d.textures[d.faceTexture[f]].Get();
        D3DCOLOR c = f < d.faceColor.size() ? d.faceColor[f] : 0xFFFFFFFFu;
        auto key = std::make_tuple(static_cast<const void*>(m), c, static_cast<const void*>(t));
        // Example: faces with keys A, A, B, A give list {A, B} and faceIndex {0, 0, 1, 0}. The
        // second A comes from the cache; the last A comes from seen.
        if (last == MeshData::kNoIndex || key != lastKey) {
            auto it = seen.find(key);
            if (it == seen.end()) {
                it = seen.emplace(key, static_cast<std::uint32_t>(plan.list.size())).first;
                plan.list.push_back({m, c, t});
            }
            last = it->second;
            lastKey = key;
        }
        plan.faceIndex[f] = last;
    }
    // With zero faces the loop adds nothing, so one white entry with no material or texture is
    // added.
    if (plan.list.empty()) plan.list.push_back({nullptr, 0xFFFFFFFFu, nullptr});
    return plan;
}

// Fills the 11 Material values in order: face colour RGBA scaled to 0..1, power, specular RGB,
// emissive RGB. Without an engine material the last seven stay 0. Example: 0x80FF0000 gives 1, 0,
// 0, 128/255 ≈ 0.502.
void MaterialValues(const SaveMaterial& m, float out[11]) {
    out[0] = static_cast<float>((m.color >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((m.color >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(m.color & 0xFF) / 255.0f;
    out[3] = static_cast<float>((m.color >> 24) & 0xFF) / 255.0f;
    float power = 0, s[3] = {0, 0, 0}, e[3] = {0, 0, 0};
    if (m.material) {
        power = m.material->GetPower();
        m.material->GetSpecular(&s[0], &s[1], &s[2]);
        m.material->GetEmissive(&e[0], &e[1], &e[2]);
    }
    out[4] = power;
    for (int i = 0; i < 3; ++i) out[5 + i] = s[i], out[8 + i] = e[i];
}

// Normals are written only when there is one normal index per corner.
bool HasNormals(const MeshData& d) { return !d.cornerNormal.empty() && d.cornerNormal.size() == d.cornerVertex.size(); }

// Normals as written: corners without a normal point at one extra zero normal.
bool NeedsZeroNormal(const MeshData& d) {
    for (std::uint32_t n : d.cornerNormal)
        if (n >= d.normals.size()) return true;
    return false;
}

// The one walk over a mesh for both encodings.
void EmitMesh(MeshEmitter& e, const MeshData& d, const std::string& name, D3DRMSAVEOPTIONS options,
              bool prologue = true) {
    // The text-append calls pass false here and emit the Mesh object alone.
    if (prologue) e.Prologue(options & D3DRMXOFSAVE_TEMPLATES);
    e.Begin("Mesh", XofSafeName(name));
    const std::uint32_t nv = static_cast<std::uint32_t>(d.positions.size());
    e.Count(nv);
    e.Vectors(reinterpret_cast<const float*>(d.positions.data()), nv, 3);
    e.Faces(d, d.cornerVertex, nv);

    // The material indices come first, and each Material object is nested inside MeshMaterialList
    // after them.
    if ((options & D3DRMXOFSAVE_MATERIALS) && d.FaceCount() > 0) {
        const MaterialPlan plan = PlanMaterials(d);
        e.Begin("MeshMaterialList", "");
        e.MaterialIndices(static_cast<std::uint32_t>(plan.list.size()), plan.faceIndex);
        for (const SaveMaterial& m : plan.list) {
            float v[11];
            MaterialValues(m, v);
            // An entry without an engine material gets an empty name.
            e.Begin("Material", m.material ? XofSafeName(m.material->Name()) : std::string());
            e.MaterialValues(v);
            if ((options & D3DRMXOFSAVE_TEXTURENAMES) && m.texture && !m.texture->FileName().empty()) {
                e.Begin("TextureFilename", "");
                e.String(m.texture->FileName());
                e.End();
            }
            e.End();
        }
        e.End();
    }
    if ((options & D3DRMXOFSAVE_NORMALS) && HasNormals(d)) {
        std::vector<D3DVECTOR> withZero;
        const std::vector<D3DVECTOR>* normals = &d.normals;
        // The zero normal is appended to a copy, so d is left unchanged. Faces still gets
        // d.normals.size(), which is the index of that appended entry.
        if (NeedsZeroNormal(d)) {
            withZero = d.normals;
            withZero.push_back({0, 0, 0});
            normals = &withZero;
        }
        e.Begin("MeshNormals", "");
        e.Count(static_cast<std::uint32_t>(normals->size()));
        e.Vectors(reinterpret_cast<const float*>(normals->data()), normals->size(), 3);
        e.Faces(d, d.cornerNormal, static_cast<std::uint32_t>(d.normals.size()));
        e.End();
    }
    // Texture coordinates, like vertex colours below, are written only when there is exactly one
    // per position.
    if ((options & D3DRMXOFSAVE_TEXTURECOORDINATES) && !d.texcoords.empty() &&
        d.texcoords.size() == d.positions.size()) {
        e.Begin("MeshTextureCoords", "");
        e.Count(nv);
        e.Vectors(reinterpret_cast<const float*>(d.texcoords.data()), nv, 2);
        e.End();
    }
    // No save option covers vertex colours; they are written whenever present and matching in
    // count.
    if (!d.vertexColors.empty() && d.vertexColors.size() == d.positions.size()) {
        e.Begin("MeshVertexColors", "");
        e.Count(nv);
        for (std::uint32_t i = 0; i < nv; ++i) {
            const D3DCOLOR c = d.vertexColors[i];
            const float rgba[4] = {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                                   static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 24) & 0xFF) / 255.0f};
            // The last argument tells the emitter which entry is the final one.
            e.IndexedColor(i, rgba, i + 1 == nv);
        }
        e.End();
    }
    e.End();
}

// Compressed and unknown formats fail with D3DRMERR_BADVALUE before any file is opened.
void CheckFormat(D3DRMXOFFORMAT format) {
    if (format == D3DRMXOF_COMPRESSED) Fail(D3DRMERR_BADVALUE, "compressed X files are not written");
    if (format != D3DRMXOF_TEXT && format != D3DRMXOF_BINARY)
        Fail(D3DRMERR_BADVALUE, "unknown X-file format " + std::to_string(format));
}

void WriteTo(OutputBuffer& out, const MeshData& d, const std::string& name, D3DRMXOFFORMAT format,
             D3DRMSAVEOPTIONS options) {
    // Any format other than text is written as binary, since CheckFormat has already refused the
    // rest.
    if (format == D3DRMXOF_TEXT) {
        TextMeshEmitter text(out);
        EmitMesh(text, d, name, options);
    } else {
        BinaryMeshEmitter binary(out);
        EmitMesh(binary, d, name, options);
    }
    out.Flush();
}

}  // namespace

void WriteMeshFile(const std::string& path, const MeshData& data, const std::string& name,
                   D3DRMXOFFORMAT format, D3DRMSAVEOPTIONS options) {
    CheckFormat(format);
    // Commit is reached only after the whole mesh has been emitted and flushed.
    ReplacingFile file(path);
    OutputBuffer out(file);
    WriteTo(out, data, name, format, options);
    file.Commit();
}

std::string WriteMeshString(const MeshData& data, const std::string& name, D3DRMXOFFORMAT format,
                            D3DRMSAVEOPTIONS options) {
    CheckFormat(format);
    std::string text;
    OutputBuffer out(text);
    WriteTo(out, data, name, format, options);
    return text;
}

// No format check is needed here, because this path always writes text.
void AppendMeshText(std::string& out, const MeshData& data, const std::string& name, D3DRMSAVEOPTIONS options,
                    bool crlf) {
    OutputBuffer buffer(out);
    TextMeshEmitter text(buffer, crlf);
    EmitMesh(text, data, name, options, false);
    buffer.Flush();
}

void WriteMeshText(XofSink& sink, const MeshData& data, const std::string& name, D3DRMSAVEOPTIONS options,
                   bool crlf) {
    OutputBuffer buffer(sink);
    TextMeshEmitter text(buffer, crlf);
    EmitMesh(text, data, name, options, false);
    buffer.Flush();
}

}  // namespace xof
