// `qx info FILE.x [--json]`: what the engine's reader finds in a file.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/xof/XofDocument.h"
#include "tools/qx/Commands.h"
#include "tools/qx/Json.h"
#include "tools/qx/SceneExtras.h"
#include "xfile/RecordScan.h"

namespace {

// Per-mesh data used by both output forms. A negative frame means the mesh has no frame and is
// printed as null or "-". box stays all zeros for a mesh without positions.
struct MeshSummary {
    const xof::XofMesh* mesh;
    int frame;
    std::size_t materials;
    std::vector<std::string> textures;
    float box[6];
};

// The box of the positions as a plain pass keeping the smallest and largest
// value seen first would give it: lowest x, y, z, then highest.
void Box(const std::vector<D3DVECTOR>& positions, float box[6]) {
    // The assert lets the position vector be read as one flat float array x, y, z, x, y, z, and so
    // on. Positions must not be empty, because element 0 is taken; Summarize checks this first.
    static_assert(sizeof(D3DVECTOR) == 12, "packed positions expected");
    const float* f = &positions[0].x;
    const std::size_t n = positions.size() * 3;
    // Four vertices (twelve floats, three groups of four) at a time: lane j
    // of group g holds component (4 g + j) % 3. min(c, lo) keeps lo on a
    // tie, as the plain pass does.
    float lo[12], hi[12];
    std::fill(lo, lo + 12, FLT_MAX);
    std::fill(hi, hi + 12, -FLT_MAX);
    std::size_t i = 0;
#ifdef __SSE2__
    // All twelve lanes start at FLT_MAX for the lows and -FLT_MAX for the highs, so the first real
    // value always replaces them.
    __m128 l0 = _mm_loadu_ps(lo), l1 = l0, l2 = l0, h0 = _mm_loadu_ps(hi), h1 = h0, h2 = h0;
    for (; i + 12 <= n; i += 12) {
        const __m128 a = _mm_loadu_ps(f + i), b = _mm_loadu_ps(f + i + 4), c = _mm_loadu_ps(f + i + 8);
        // SSE min and max return their second operand when either value is NaN. A NaN coordinate
        // is therefore skipped here, just as std::min and std::max skip it in the tail loop.
        l0 = _mm_min_ps(a, l0), l1 = _mm_min_ps(b, l1), l2 = _mm_min_ps(c, l2);
        h0 = _mm_max_ps(a, h0), h1 = _mm_max_ps(b, h1), h2 = _mm_max_ps(c, h2);
    }
    _mm_storeu_ps(lo, l0), _mm_storeu_ps(lo + 4, l1), _mm_storeu_ps(lo + 8, l2);
    _mm_storeu_ps(hi, h0), _mm_storeu_ps(hi + 4, h1), _mm_storeu_ps(hi + 8, h2);
#endif
    // Floats left after the vector loop (fewer than twelve, or all of them without SSE2) go into
    // lane i % 12, the same lane the vector loop would use. For example, with 5 vertices n is 15:
    // the vector loop takes floats 0 to 11, and floats 12, 13 and 14 (the fifth vertex's x, y and
    // z) go to lanes 0, 1 and 2.
    for (; i < n; ++i) lo[i % 12] = std::min(lo[i % 12], f[i]), hi[i % 12] = std::max(hi[i % 12], f[i]);
    for (int k = 0; k < 3; ++k) {
        float l = FLT_MAX, h = -FLT_MAX;
        // Lanes k, k+3, k+6 and k+9 all hold component k, so folding them gives the low and high
        // for x, y or z.
        for (int j = k; j < 12; j += 3) l = std::min(l, lo[j]), h = std::max(h, hi[j]);
        // Which zero (+0 or -0) the plain pass keeps is the first one it
        // meets; the lanes met theirs in another order.
        auto firstZero = [&] {
            // Scans component k from the first vertex and returns the first zero with its sign.
            // For x values 0.0 then -0.0 it returns +0, which the plain pass would keep.
            for (std::size_t v = static_cast<std::size_t>(k); v < n; v += 3)
                if (f[v] == 0.0f) return f[v];
            return 0.0f;
        };
        // firstZero is called only when the folded value compares equal to zero, so it always
        // finds a zero among that component's values.
        box[k] = l == 0.0f ? firstZero() : l;
        box[3 + k] = h == 0.0f ? firstZero() : h;
    }
}

// A slot's material is found by index when the index is not negative. Otherwise it is the first
// material whose name matches slot.reference. An unresolved slot still counts in materials but
// adds no texture. Textures are listed once each, in the order first met.
MeshSummary Summarize(const xof::XofDocument& doc, std::size_t index) {
    const xof::XofMesh& m = doc.meshes[index];
    MeshSummary s{&m, doc.meshFrame[index], m.materials.size(), {}, {0, 0, 0, 0, 0, 0}};
    for (const xof::XofMaterialSlot& slot : m.materials) {
        const xof::XofMaterial* mat = nullptr;
        if (slot.material >= 0) mat = &doc.materials[static_cast<std::size_t>(slot.material)];
        else
            for (const auto& candidate : doc.materials)
                if (candidate.name == slot.reference) {
                    mat = &candidate;
                    break;
                }
        if (mat && mat->hasTexture && std::find(s.textures.begin(), s.textures.end(), mat->texture) == s.textures.end())
            s.textures.push_back(mat->texture);
    }
    if (!m.geometry.positions.empty()) Box(m.geometry.positions, s.box);
    return s;
}

// Gives one of four short names from the encoding and the compressed flag.
const char* EncodingName(const xof::XofHeader& h) {
    if (h.encoding == xof::Encoding::Text) return h.compressed ? "tzip" : "txt";
    return h.compressed ? "bzip" : "bin";
}

// Builds the whole JSON object in one string and writes it with a single fputs. Negative parent
// and frame indices become null.
void PrintJson(const xof::XofDocument& doc, const std::vector<MeshSummary>& meshes, const SceneExtras& extras) {
    using qxjson::Number;
    using qxjson::Quote;
    std::string o = "{\"encoding\": " + Quote(EncodingName(doc.header)) +
                    ", \"float_bits\": " + std::to_string(doc.header.floatBits) + ", \"frames\": [";
    for (std::size_t i = 0; i < doc.frames.size(); ++i) {
        const xof::XofFrame& f = doc.frames[i];
        o += (i ? ", " : "") + std::string("{\"name\": ") + Quote(f.name) + ", \"parent\": " +
             (f.parent < 0 ? "null" : std::to_string(f.parent)) + ", \"matrix\": [";
        // The 16 matrix values are printed in their stored order.
        for (int k = 0; k < 16; ++k) o += (k ? ", " : "") + Number(f.matrix[k]);
        o += "]}";
    }
    o += "], \"meshes\": [";
    // Totals are summed in 64 bits across all meshes and printed under "totals".
    std::uint64_t vertices = 0, faces = 0, triangles = 0;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const MeshSummary& s = meshes[i];
        const MeshData& g = s.mesh->geometry;
        vertices += g.positions.size();
        faces += g.FaceCount();
        triangles += s.mesh->triangles;
        o += (i ? ", " : "") + std::string("{\"name\": ") + Quote(s.mesh->name) +
             ", \"frame\": " + (s.frame < 0 ? "null" : std::to_string(s.frame)) +
             ", \"vertices\": " + std::to_string(g.positions.size()) +
             ", \"faces\": " + std::to_string(g.FaceCount()) +
             ", \"triangles\": " + std::to_string(s.mesh->triangles) +
             ", \"normals\": " + std::to_string(g.normals.size()) +
             ", \"texcoords\": " + std::to_string(g.texcoords.size()) +
             ", \"materials\": " + std::to_string(s.materials) + ", \"textures\": [";
        for (std::size_t t = 0; t < s.textures.size(); ++t) o += (t ? ", " : "") + Quote(s.textures[t]);
        o += "], \"box\": [";
        for (int k = 0; k < 6; ++k) o += (k ? ", " : "") + Number(s.box[k]);
        o += "]}";
    }
    o += "], \"lights\": [";
    for (std::size_t i = 0; i < extras.lights.size(); ++i) {
        const SceneLight& l = extras.lights[i];
        o += (i ? ", " : "") + std::string("{\"frame\": ") + Quote(l.frame) + ", \"type\": " +
             Quote(LightTypeName(l.type)) + ", \"color\": [" + Number(D3DRMColorGetRed(l.color)) + ", " +
             Number(D3DRMColorGetGreen(l.color)) + ", " + Number(D3DRMColorGetBlue(l.color)) +
             "], \"range\": " + Number(l.range) + "}";
    }
    o += "], \"wraps\": [";
    for (std::size_t i = 0; i < extras.wraps.size(); ++i)
        o += (i ? ", " : "") + std::string("{\"object\": ") + Quote(extras.wraps[i].object) +
             ", \"type\": " + Quote(WrapTypeName(extras.wraps[i].type)) + "}";
    o += "], \"totals\": {\"frames\": " + std::to_string(doc.frames.size()) +
         ", \"meshes\": " + std::to_string(meshes.size()) + ", \"vertices\": " + std::to_string(vertices) +
         ", \"faces\": " + std::to_string(faces) + ", \"triangles\": " + std::to_string(triangles) +
         "}, \"warnings\": [";
    // Warnings include the one RunInfoCommand adds when light and wrap records can't be read.
    for (std::size_t i = 0; i < doc.warnings.size(); ++i) o += (i ? ", " : "") + Quote(doc.warnings[i]);
    o += "]}\n";
    std::fputs(o.c_str(), stdout);
}

void PrintText(const char* path, const xof::XofDocument& doc, const std::vector<MeshSummary>& meshes,
               const SceneExtras& extras) {
    // The index is 0 for text and 1 for any other encoding.
    static const char* kEncoding[] = {"text", "binary"};
    // The version is printed as two two-digit numbers joined together: major 3 and minor 2 print
    // as "0302".
    std::printf("%s: %s%s, %d-bit floats, format %02d%02d\n", path,
                doc.header.compressed ? "compressed " : "",
                kEncoding[doc.header.encoding == xof::Encoding::Text ? 0 : 1], doc.header.floatBits,
                doc.header.major, doc.header.minor);
    std::printf("frames: %zu\n", doc.frames.size());
    for (std::size_t i = 0; i < doc.frames.size(); ++i) {
        const xof::XofFrame& f = doc.frames[i];
        std::printf("  [%zu] \"%s\"  parent %s\n", i, f.name.c_str(),
                    f.parent < 0 ? "-" : std::to_string(f.parent).c_str());
        // The 16 stored values are printed as four lines of four: values 0 to 3, then 4 to 7, and
        // so on.
        for (int r = 0; r < 4; ++r)
            std::printf("        %g %g %g %g\n", f.matrix[r * 4], f.matrix[r * 4 + 1], f.matrix[r * 4 + 2],
                        f.matrix[r * 4 + 3]);
    }
    std::printf("meshes: %zu\n", meshes.size());
    std::uint64_t vertices = 0, faces = 0, triangles = 0;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const MeshSummary& s = meshes[i];
        const MeshData& g = s.mesh->geometry;
        vertices += g.positions.size();
        faces += g.FaceCount();
        triangles += s.mesh->triangles;
        std::printf("  [%zu] \"%s\"  frame %s\n", i, s.mesh->name.c_str(),
                    s.frame < 0 ? "-" : std::to_string(s.frame).c_str());
        std::printf("        %zu vertices, %u faces, %llu triangles, %zu normals, %zu texture coordinates, %zu materials\n",
                    g.positions.size(), g.FaceCount(), static_cast<unsigned long long>(s.mesh->triangles),
                    g.normals.size(), g.texcoords.size(), s.materials);
        // Only textures of resolved materials appear, each once.
        for (const std::string& t : s.textures) std::printf("        texture \"%s\"\n", t.c_str());
        std::printf("        box (%g, %g, %g) - (%g, %g, %g)\n", s.box[0], s.box[1], s.box[2], s.box[3], s.box[4],
                    s.box[5]);
    }
    std::printf("lights: %zu\n", extras.lights.size());
    for (const SceneLight& l : extras.lights)
        std::printf("  %s light on \"%s\", colour (%g, %g, %g), range %g\n", LightTypeName(l.type), l.frame.c_str(),
                    D3DRMColorGetRed(l.color), D3DRMColorGetGreen(l.color), D3DRMColorGetBlue(l.color), l.range);
    std::printf("wraps: %zu\n", extras.wraps.size());
    for (const SceneWrap& w : extras.wraps)
        std::printf("  %s wrap on \"%s\"\n", WrapTypeName(w.type), w.object.c_str());
    // The totals match the ones PrintJson gives for the same file.
    std::printf("totals: %zu frames, %zu meshes, %llu vertices, %llu faces, %llu triangles\n", doc.frames.size(),
                meshes.size(), static_cast<unsigned long long>(vertices), static_cast<unsigned long long>(faces),
                static_cast<unsigned long long>(triangles));
    for (const std::string& w : doc.warnings) std::printf("warning: %s\n", w.c_str());
}

}  // namespace

// Returns 2 for command-line errors and 1 when the file can't be read. It returns 0 otherwise,
// even when lights and wraps can't be read.
int RunInfoCommand(int argc, char** argv) {
    const char* path = nullptr;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) json = true;
        else if (!path) path = argv[i];
        else {
            std::fprintf(stderr, "qx info: unexpected argument \"%s\"\n", argv[i]);
            return 2;
        }
    }
    if (!path) {
        std::fputs("usage: qx info FILE.x [--json]\n", stderr);
        return 2;
    }
    // Whether the file may hold light or wrap records is found while it
    // loads, so a big file without records is read about once.
    RecordScanDuringLoad scan(path);
    xof::XofDocument doc;
    try {
        // The observer exists only inside the try block, so it has ended, on success or failure,
        // before scan.Finish is called below.
        const ScopedFileObserver watch = scan.Observer();
        xof::ReadXofFile(path, doc);
    } catch (const xof::XofFailure& failure) {
        PrintFailure("info", failure.result, failure.message);
        return 1;
    } catch (const std::bad_alloc&) {
        PrintFailure("info", E_OUTOFMEMORY, "out of memory");
        return 1;
    }
    std::vector<MeshSummary> meshes;
    // Summaries are made in doc.meshes order, so index i matches doc.meshFrame[i] inside
    // Summarize.
    for (std::size_t i = 0; i < doc.meshes.size(); ++i) meshes.push_back(Summarize(doc, i));
    // Scene files carry lights and wraps in records of their own; show them
    // as the editor re-creates them.
    SceneExtras extras;
    bool mayHoldRecords = false;
    // Finish reports whether the load saw anything that could be a record. The records are read
    // only if the scan itself succeeded.
    HRESULT extrasResult = scan.Finish(&mayHoldRecords);
    if (SUCCEEDED(extrasResult)) extrasResult = ReadSceneExtras(path, mayHoldRecords, &extras);
    // A failure here becomes a warning, so it shows in both output forms and the exit code stays
    // 0.
    if (FAILED(extrasResult)) doc.warnings.push_back("light and wrap records: " + ErrorName(extrasResult));
    if (json) PrintJson(doc, meshes, extras);
    else PrintText(path, doc, meshes, extras);
    return 0;
}

// Looks up the code in kResultNames, taking the first match.
std::string ErrorName(HRESULT hr) {
    for (const ResultName& r : kResultNames)
        if (r.code == hr) return r.name;
    char buf[16];
    // Unknown codes become "0x" followed by eight uppercase hex digits; for example, 0x80004005
    // gives "0x80004005". That is 11 characters with the terminator, which fits in buf.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

void PrintFailure(const char* command, HRESULT hr, const std::string& message) {
    // Used by both sub-commands, so every failure line names its command.
    std::fprintf(stderr, "qx %s: %s: %s\n", command, ErrorName(hr).c_str(), message.c_str());
}
