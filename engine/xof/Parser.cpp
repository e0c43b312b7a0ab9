/*
 * Reads an X file: ReadHeader checks the 16-byte header, and ParseStream picks the text or binary
 * tokenizer, first inflating MSZIP data when the header says it is compressed. A recursive-descent
 * Parser then walks the tokens and fills an XofDocument with frames, meshes, materials and
 * references, skipping templates and unknown data objects. Each object reader calls Open for the
 * object's head, reads its fixed members, then loops over child objects until the closing brace.
 * Objects live in the document's vectors and are linked by index, so a reader re-indexes its
 * vector after any nested read that may append to it. Mesh lists are read in bulk from the
 * tokenizer's integer window where possible, and value by value where that stops, which is where
 * errors are reported.
 */
#include "engine/xof/Parser.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/core/UsableCores.h"
#include "engine/xof/BinaryTokenizer.h"
#include "engine/xof/FourTriangles.h"
#include "engine/xof/LargeArrays.h"
#include "engine/xof/Mszip.h"
#include "engine/xof/Source.h"
#include "engine/xof/Tokenizer.h"

namespace xof {
namespace {

// Positions, normals and texture coordinates are read as flat float arrays through
// reinterpret_cast, so these structs must be exactly three and two floats with no padding.
static_assert(sizeof(D3DVECTOR) == 12 && sizeof(TexCoord) == 8, "packed geometry expected");

// Once this many warnings are stored, one closing note is added and the rest are dropped, so the
// list never grows past 101 entries.
constexpr std::size_t kMaxWarnings = 100;
// Uncompressed text of at least 4 MiB gets the larger 1 MiB window and may have its numbers read
// ahead on a second thread.
constexpr std::uint64_t kLargeText = 4u << 20;
constexpr std::size_t kLargeTextWindow = 1u << 20;

// Standard object names match regardless of case; the "template" keyword is compared exactly at
// each call site.
bool Is(const std::string& id, const char* keyword) { return strcasecmp(id.c_str(), keyword) == 0; }

// Clamps each channel to 0..255 with rounding and packs them as alpha, red, green, blue from the
// top byte down; for example r = 0.5 gives 0.5 * 255 + 0.5 = 128.0, so 0x80 in bits 16 to 23.
D3DCOLOR ToColor(float r, float g, float b, float a) {
    auto c = [](float v) -> std::uint32_t {
        // Written as !(v > 0) so that NaN, zero and negatives all give 0.
        if (!(v > 0)) return 0;
        if (v >= 1) return 255;
        return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
    };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// One parser per tokenizer type; both tokenizers expose the same Peek/Read/Expect/window calls, so
// the grammar is written once.
template <class T>
class Parser {
public:
    Parser(T& tokens, XofDocument& doc) : t_(tokens), doc_(doc) {}

    // Top level: bare references, templates, root frames and meshes, materials and the Header
    // object, until the tokens end.
    void Run() {
        for (;;) {
            Next n = t_.Peek();
            if (n == Next::End) return;
            if (n == Next::Open) {
                // A top-level reference records its name in doc_.references and points at it by
                // index from doc_.top.
                doc_.top.push_back({XofChild::Reference, Reference()});
                continue;
            }
            if (n != Next::Name) t_.Error("expected a data object or template");
            std::string id;
            t_.ReadName(id);
            if (id == "template") {
                Template();
            } else if (Is(id, "Frame")) {
                // Parent -1 marks a root frame; depth starts at 1 for the kMaxDepth check.
                std::uint32_t f = FrameObject(-1, 1);
                doc_.top.push_back({XofChild::Frame, f});
            } else if (Is(id, "Mesh")) {
                std::uint32_t m = MeshObject(-1);
                doc_.top.push_back({XofChild::Mesh, m});
            } else if (Is(id, "Material")) {
                // A top-level material is stored in doc_.materials but is not listed in doc_.top.
                MaterialObject();
            } else if (Is(id, "Header")) {
                // The Header object's members are not kept; only its head is checked and its body
                // skipped.
                std::string name;
                Open(name);
                t_.SkipBlock();
            } else {
                Unknown(id);
            }
        }
    }

private:
    // Only the text tokenizer can deliver an object name as a data token and can have integers
    // read ahead, so those paths are compiled in for it alone.
    static constexpr bool kText = std::is_same_v<T, TextTokenizer>;

    void Warn(std::string message) {
        if (doc_.warnings.size() < kMaxWarnings) doc_.warnings.push_back(std::move(message));
        else if (doc_.warnings.size() == kMaxWarnings) doc_.warnings.push_back("further warnings left out");
    }

    // The rest of an object's head after its template name: optional name,
    // optional GUID, '{', optional GUID.
    void Open(std::string& name) {
        // Cleared first so an object without a name leaves it empty rather than holding an earlier
        // value.
        name.clear();
        Next n = t_.Peek();
        // In text, a name may come back from Peek as a data token, so that is taken as the name
        // too.
        if (n == Next::Name || (kText && n == Next::Data)) {
            t_.ReadName(name);
            n = t_.Peek();
        }
        if (n == Next::Guid) t_.SkipGuid();
        t_.Expect(Next::Open, "to open a data object");
        if (t_.Peek() == Next::Guid) t_.SkipGuid();
    }

    // After the known members: the closing brace, skipping anything more.
    void Close() {
        // Members past the ones this reader knows are skipped up to and including the closing
        // brace.
        if (t_.Peek() == Next::Close) t_.Expect(Next::Close, "");
        else t_.SkipBlock();
    }

    // The template's name, GUID and body are all discarded; templates never change how data
    // objects are read.
    void Template() {
        std::string name;
        t_.ReadName(name);
        if (t_.Peek() == Next::Guid) t_.SkipGuid();
        t_.Expect(Next::Open, "to open a template");
        t_.SkipBlock();
    }

    void Unknown(const std::string& id) {
        // Taken before the head is read so the warning points at where the unknown object starts.
        std::string where = t_.Where();
        std::string name;
        Open(name);
        t_.SkipBlock();
        Warn(where + ": skipped data object " + id + (name.empty() ? "" : " " + name));
    }

    // '{' name [GUID] '}'
    std::uint32_t Reference() {
        t_.Expect(Next::Open, "");
        std::string name;
        // A reference given only by a GUID is stored with an empty name.
        if (t_.Peek() != Next::Guid) t_.ReadName(name);
        if (t_.Peek() == Next::Guid) t_.SkipGuid();
        t_.Expect(Next::Close, "to end a reference");
        doc_.references.push_back(std::move(name));
        return static_cast<std::uint32_t>(doc_.references.size() - 1);
    }

    // Rejects a count that the remaining bytes could not hold even at the smallest encoding per
    // value, before any vector is sized from it.
    void CheckCount(std::uint64_t count, std::uint64_t valuesPerItem, const char* what) {
        if (count * valuesPerItem * T::kMinValueBytes > t_.Remaining())
            t_.Error(std::string(what) + " " + std::to_string(count) +
                     " is more than the rest of the file can hold");
    }

    // Returns the frame's index in doc_.frames; it is reserved before the children are read, so a
    // parent always has a lower index than its children.
    std::uint32_t FrameObject(int parent, int depth) {
        if (depth > kMaxDepth) t_.Error("frames nested deeper than " + std::to_string(kMaxDepth) + " levels");
        // Frames are reached through doc_.frames[index] every time, because a nested FrameObject
        // appends and may move the vector.
        const std::uint32_t index = static_cast<std::uint32_t>(doc_.frames.size());
        doc_.frames.emplace_back();
        doc_.frames[index].parent = parent;
        Open(doc_.frames[index].name);
        for (;;) {
            Next n = t_.Peek();
            if (n == Next::Close) {
                t_.Expect(Next::Close, "");
                return index;
            }
            if (n == Next::Open) {
                XofChild c{XofChild::Reference, Reference()};
                doc_.frames[index].children.push_back(c);
                continue;
            }
            // Inside a frame only references and named child objects may appear; loose data or the
            // end of input is an error.
            if (n != Next::Name) t_.Error(n == Next::End ? "unexpected end of file inside a frame" : "unexpected data inside a frame");
            std::string id;
            t_.ReadName(id);
            if (Is(id, "FrameTransformMatrix")) {
                std::string name;
                Open(name);
                // The sixteen floats are read into a local first and then copied whole into the
                // frame's matrix.
                float m[16];
                t_.ReadFloats(m, 16);
                std::memcpy(doc_.frames[index].matrix, m, sizeof m);
                Close();
            } else if (Is(id, "Frame")) {
                XofChild c{XofChild::Frame, FrameObject(static_cast<int>(index), depth + 1)};
                doc_.frames[index].children.push_back(c);
            } else if (Is(id, "Mesh")) {
                XofChild c{XofChild::Mesh, MeshObject(static_cast<int>(index))};
                doc_.frames[index].children.push_back(c);
            } else if (Is(id, "Material")) {
                // A material inside a frame is stored in doc_.materials but not linked to the
                // frame.
                MaterialObject();
            } else if (id == "template") {
                Template();
            } else {
                Unknown(id);
            }
        }
    }

    // Reads the faces from face `first` on that lie whole in the tokenizer's
    // window of the integer list, stopping at the first one that does not,
    // has more than 64 corners, uses a vertex out of range or would outgrow
    // the corner list's reserve (the face-by-face reading reports or handles
    // those). Returns the number of faces read.
    std::uint32_t FacesFromWindow(MeshData& g, std::uint32_t first, std::uint32_t nf, std::uint32_t nv,
                                  std::uint64_t& triangles) {
        // The window holds raw 4-byte integers; avail is how many are left and used counts those
        // consumed so far, since a face is its corner count k followed by k vertex indices.
        std::size_t avail;
        const char* w = t_.IntWindow(avail);
        constexpr std::size_t kStage = 4096;
        // Corners are gathered here and appended to cornerVertex in batches; the 64 spare slots
        // take the twelve written past kStage by the four-triangle path, and a general face is at
        // most 64 corners.
        std::uint32_t stage[kStage + 64];
        std::size_t staged = 0, used = 0;
        // corners counts cornerVertex's size plus what is still staged, and is the value stored in
        // faceStart.
        std::size_t corners = g.cornerVertex.size();
        const std::size_t capacity = g.cornerVertex.capacity();
        std::uint32_t f = first;
        for (; f < nf && used < avail; ++f) {
            // Sixteen integers such as 3 a b c 3 d e f 3 g h i 3 j k l are four triangles; when
            // TrianglesByFour takes them they add twelve corners in one step.
            if (f + 4 <= nf && avail - used >= 16 && corners + 12 <= capacity &&
                TrianglesByFour(w + 4 * used, nv, stage + staged, g.faceStart.data() + f + 1, corners)) {
                // Four triangles at once; the loop's step takes the fourth.
                if (staged + 12 > kStage) {
                    // TrianglesByFour wrote past kStage into the slack: flush
                    // all but those twelve first.
                    g.cornerVertex.insert(g.cornerVertex.end(), stage, stage + staged);
                    // The flush above covered only the earlier staged corners, so the twelve just
                    // written are moved to the front of the stage.
                    std::memmove(stage, stage + staged, 12 * sizeof *stage);
                    staged = 0;
                }
                staged += 12;
                corners += 12;
                triangles += 4;
                used += 16;
                f += 3;
                continue;
            }
            std::uint32_t k;
            // Read with memcpy because the window is a char pointer with no alignment promise.
            std::memcpy(&k, w + 4 * used, 4);
            // The check avail - used >= 4 keeps all three indices inside the window.
            if (k == 3 && avail - used >= 4 && corners + 3 <= capacity) {
                // Triangles, nearly every face of a large mesh, without the
                // general loop.
                std::uint32_t v[3];
                std::memcpy(v, w + 4 * used + 4, sizeof v);
                // A bad index ends the bulk read without consuming the face, so the face-by-face
                // loop reads it again and reports it.
                if ((v[0] >= nv) | (v[1] >= nv) | (v[2] >= nv)) break;
                if (staged + 3 > kStage) {
                    g.cornerVertex.insert(g.cornerVertex.end(), stage, stage + staged);
                    staged = 0;
                }
                stage[staged] = v[0];
                stage[staged + 1] = v[1];
                stage[staged + 2] = v[2];
                staged += 3;
                corners += 3;
                // Stored as the running corner total, which counts staged corners not yet
                // appended.
                g.faceStart[f + 1] = static_cast<std::uint32_t>(corners);
                ++triangles;
                used += 4;
                continue;
            }
            // A face of k corners needs k + 1 integers, so k >= avail - used means it runs past
            // the window.
            if (k > 64 || k >= avail - used || corners + k > capacity) break;
            if (staged + k > kStage) {
                g.cornerVertex.insert(g.cornerVertex.end(), stage, stage + staged);
                staged = 0;
            }
            // Copied before checking; when an index is bad, staged is not advanced, so the copy is
            // ignored and later overwritten.
            std::memcpy(stage + staged, w + 4 * (used + 1), 4u * k);
            std::uint32_t bad = 0;
            for (std::uint32_t i = 0; i < k; ++i) bad |= stage[staged + i] >= nv;
            if (bad) break;
            staged += k;
            corners += k;
            g.faceStart[f + 1] = static_cast<std::uint32_t>(corners);
            // A face of k corners counts as k - 2 triangles, so a pentagon adds 3.
            triangles += k > 2 ? k - 2 : 0;
            used += std::size_t{k} + 1;
        }
        // Appends whatever is still staged, then tells the tokenizer how many integers were taken,
        // so its position matches the faces read.
        g.cornerVertex.insert(g.cornerVertex.end(), stage, stage + staged);
        t_.ConsumeInts(used);
        // On a break f is the first face not read, so the caller continues face by face from
        // there.
        return f - first;
    }

    std::uint32_t MeshObject(int frame) {
        const std::uint32_t index = static_cast<std::uint32_t>(doc_.meshes.size());
        doc_.meshes.emplace_back();
        // meshFrame runs parallel to meshes and holds the owning frame's index, or -1 for a
        // top-level mesh.
        doc_.meshFrame.push_back(frame);
        XofMesh& mesh = doc_.meshes[index];
        Open(mesh.name);
        MeshData& g = mesh.geometry;

        // Vertices are read straight into the positions vector's memory as nv * 3 floats.
        const std::uint32_t nv = t_.ReadUInt("vertex count");
        CheckCount(nv, 3, "vertex count");
        ResizeLarge(g.positions, nv);
        t_.ExpectNumbers(NumberKind::Float, std::uint64_t{nv} * 3);
        t_.ReadFloats(reinterpret_cast<float*>(g.positions.data()), std::size_t{nv} * 3);

        const std::uint32_t nf = t_.ReadUInt("face count");
        CheckCount(nf, 1, "face count");
        // faceStart has nf + 1 entries: the corners of face f are cornerVertex[faceStart[f]] up to
        // cornerVertex[faceStart[f + 1]].
        ResizeLarge(g.faceStart, std::size_t{nf} + 1);
        // Three corners a face, but no more than the rest of the file could hold; the bulk path
        // stops at this reserve, and faces beyond it are appended one by one.
        ReserveLarge(g.cornerVertex, std::min<std::uint64_t>(std::uint64_t{nf} * 3, t_.Remaining() / T::kMinValueBytes));
        std::uint64_t triangles = 0;
        g.faceStart[0] = 0;
        t_.ExpectNumbers(NumberKind::UInt, std::uint64_t{nf} * 4);
        for (std::uint32_t f = 0; f < nf; ++f) {
            // Binary data always has a window to read from; text only once integers have been read
            // ahead.
            if (!kText || t_.IntsAhead()) {
                // Faces that lie whole in the window (or were read ahead),
                // straight from it.
                f += FacesFromWindow(g, f, nf, nv, triangles);
                // Otherwise face f is the one the bulk read stopped at, and the lines below read
                // it one value at a time.
                if (f == nf) break;
            }
            const std::uint32_t k = t_.ReadUInt("face vertex count");
            CheckCount(k, 1, "face vertex count");
            // Keeps every corner offset small enough to be stored in the 32-bit faceStart entries.
            if (g.cornerVertex.size() + k > 0xFFFFFFF0u) t_.Error("too many face corners");
            for (std::uint32_t i = 0; i < k; ++i) {
                const std::uint32_t v = t_.ReadUInt("vertex index");
                if (v >= nv)
                    t_.Error("face " + std::to_string(f) + " uses vertex " + std::to_string(v) +
                             " of a mesh with " + std::to_string(nv) + " vertices");
                g.cornerVertex.push_back(v);
            }
            g.faceStart[f + 1] = static_cast<std::uint32_t>(g.cornerVertex.size());
            if (k > 2) triangles += k - 2;
        }
        // A mesh without faces keeps an empty faceStart rather than the single 0.
        if (nf == 0) g.faceStart.clear();
        mesh.triangles = triangles;

        for (;;) {
            Next n = t_.Peek();
            if (n == Next::Close) {
                t_.Expect(Next::Close, "");
                break;
            }
            if (n == Next::Open) {
                // A reference inside a mesh is not kept: its entry is popped again and a warning
                // is added.
                Reference();
                doc_.references.pop_back();
                Warn(t_.Where() + ": skipped a reference inside mesh " + doc_.meshes[index].name);
                continue;
            }
            if (n != Next::Name) t_.Error(n == Next::End ? "unexpected end of file inside a mesh" : "unexpected data inside a mesh");
            std::string id;
            t_.ReadName(id);
            // Re-fetched each time round, since the skipped children are read between uses.
            XofMesh& m = doc_.meshes[index];
            if (Is(id, "MeshNormals")) Normals(m);
            else if (Is(id, "MeshTextureCoords")) TextureCoords(m);
            else if (Is(id, "MeshMaterialList")) MaterialList(m);
            else if (Is(id, "MeshVertexColors")) VertexColors(m);
            else if (Is(id, "MeshFaceWraps")) FaceWraps(m);
            else if (id == "template") Template();
            else Unknown(id);
        }
        return index;
    }

    // Normals are stored per corner: cornerNormal runs parallel to cornerVertex, so each normal
    // face must have exactly as many entries as its mesh face has corners.
    void Normals(XofMesh& mesh) {
        std::string name;
        Open(name);
        MeshData& g = mesh.geometry;
        const std::uint32_t nn = t_.ReadUInt("normal count");
        CheckCount(nn, 3, "normal count");
        ResizeLarge(g.normals, nn);
        t_.ExpectNumbers(NumberKind::Float, std::uint64_t{nn} * 3);
        t_.ReadFloats(reinterpret_cast<float*>(g.normals.data()), std::size_t{nn} * 3);
        const std::uint32_t nf = t_.ReadUInt("normal face count");
        if (nf != g.FaceCount())
            t_.Error("MeshNormals lists " + std::to_string(nf) + " faces, the mesh has " + std::to_string(g.FaceCount()));
        ResizeLarge(g.cornerNormal, g.cornerVertex.size());
        // One count for each face plus one index for each corner.
        t_.ExpectNumbers(NumberKind::UInt, std::uint64_t{nf} + g.cornerVertex.size());
        for (std::uint32_t f = 0; f < nf; ++f) {
            if (!kText || t_.IntsAhead()) {
                f += NormalFacesFromWindow(g, f, nn);
                if (f == nf) break;
            }
            const std::uint32_t k = t_.ReadUInt("face normal count");
            if (k != g.FaceVertexCount(f))
                t_.Error("MeshNormals face " + std::to_string(f) + " has " + std::to_string(k) +
                         " corners, the mesh face " + std::to_string(g.FaceVertexCount(f)));
            // The face's normal indices go into the same slots its vertex indices use in
            // cornerVertex.
            std::uint32_t* out = g.cornerNormal.data() + g.faceStart[f];
            for (std::uint32_t i = 0; i < k; ++i) {
                const std::uint32_t n = t_.ReadUInt("normal index");
                if (n >= nn)
                    t_.Error("normal index " + std::to_string(n) + " out of range (" + std::to_string(nn) + " normals)");
                out[i] = n;
            }
        }
        Close();
    }

    // Reads the normal faces from face `first` on that lie whole in the
    // window of the integer list and match the mesh face's corner count with
    // normals in range; the face-by-face reading takes (and reports) the
    // rest. Returns the number of faces read.
    std::uint32_t NormalFacesFromWindow(MeshData& g, std::uint32_t first, std::uint32_t nn) {
        // Works like FacesFromWindow but writes straight into cornerNormal, whose size is already
        // fixed, so nothing is staged.
        std::size_t avail;
        const char* w = t_.IntWindow(avail);
        const std::uint32_t nf = g.FaceCount();
        std::size_t used = 0;
        std::uint32_t f = first;
        for (; f < nf && used < avail; ++f) {
            if (f + 4 <= nf && avail - used >= 16 && NormalTrianglesByFour(w + 4 * used, nn, g, f, g.cornerNormal.data())) {
                used += 16;
                f += 3;  // the loop's step takes the fourth
                continue;
            }
            std::uint32_t k;
            std::memcpy(&k, w + 4 * used, 4);
            const std::uint32_t start = g.faceStart[f];
            // The count must match the mesh face's corners and all k + 1 integers must lie in the
            // window, otherwise the face-by-face reading takes over.
            if (k != g.faceStart[f + 1] - start || k >= avail - used) break;
            std::uint32_t* out = g.cornerNormal.data() + start;
            // Copied before checking; on a bad index the loop stops and the face-by-face reading
            // writes this face again and reports it.
            std::memcpy(out, w + 4 * used + 4, 4u * k);
            std::uint32_t bad = 0;
            for (std::uint32_t i = 0; i < k; ++i) bad |= out[i] >= nn;
            if (bad) break;
            used += std::size_t{k} + 1;
        }
        t_.ConsumeInts(used);
        return f - first;
    }

    // Reads up to n material indices that lie in the window of the integer
    // list, stopping before the first out of range (the value-by-value
    // reading reports it). Returns the number read.
    std::uint32_t MaterialsFromWindow(std::uint32_t* out, std::uint32_t n, std::uint32_t nm) {
        // With nm = 3 and window values 0 1 2 5 1, the largest is 5, so the search stops at 5:
        // three indices are consumed and returned, and the value-by-value reading reports the 5.
        std::size_t avail;
        const char* w = t_.IntWindow(avail);
        const std::size_t take = std::min<std::size_t>(avail, n);
        if (take == 0) return 0;
        std::memcpy(out, w, take * 4);
        std::uint32_t largest = 0;
        for (std::size_t i = 0; i < take; ++i) largest = std::max(largest, out[i]);
        std::size_t good = take;
        if (largest >= nm) good = static_cast<std::size_t>(std::find_if(out, out + take, [nm](std::uint32_t m) { return m >= nm; }) - out);
        t_.ConsumeInts(good);
        return static_cast<std::uint32_t>(good);
    }

    void TextureCoords(XofMesh& mesh) {
        std::string name;
        Open(name);
        MeshData& g = mesh.geometry;
        const std::uint32_t n = t_.ReadUInt("texture coordinate count");
        // There must be exactly one texture coordinate for each vertex.
        if (n != g.positions.size())
            t_.Error(std::to_string(n) + " texture coordinates for " + std::to_string(g.positions.size()) + " vertices");
        ResizeLarge(g.texcoords, n);
        t_.ExpectNumbers(NumberKind::Float, std::uint64_t{n} * 2);
        t_.ReadFloats(reinterpret_cast<float*>(g.texcoords.data()), std::size_t{n} * 2);
        Close();
    }

    void VertexColors(XofMesh& mesh) {
        std::string name;
        Open(name);
        MeshData& g = mesh.geometry;
        const std::uint32_t n = t_.ReadUInt("vertex colour count");
        if (n > g.positions.size())
            t_.Error(std::to_string(n) + " vertex colours for " + std::to_string(g.positions.size()) + " vertices");
        // Every vertex starts opaque white; listed vertices are overwritten, and when a vertex is
        // listed twice the last colour wins.
        g.vertexColors.assign(g.positions.size(), 0xFFFFFFFFu);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t v = t_.ReadUInt("vertex index");
            if (v >= g.positions.size())
                t_.Error("vertex colour for vertex " + std::to_string(v) + " of " + std::to_string(g.positions.size()));
            float c[4];
            t_.ReadFloats(c, 4);
            g.vertexColors[v] = ToColor(c[0], c[1], c[2], c[3]);
        }
        Close();
    }

    // Face wraps are read and discarded; the CheckCount above bounds the read loop.
    void FaceWraps(XofMesh&) {
        std::string name;
        Open(name);
        const std::uint32_t n = t_.ReadUInt("face wrap count");
        CheckCount(n, 2, "face wrap count");
        for (std::uint64_t i = 0; i < std::uint64_t{n} * 2; ++i) t_.ReadUInt("wrap flag");
        Close();
    }

    void MaterialList(XofMesh& mesh) {
        std::string name;
        Open(name);
        MeshData& g = mesh.geometry;
        const std::uint32_t nm = t_.ReadUInt("material count");
        const std::uint32_t ni = t_.ReadUInt("material face count");
        const std::uint32_t nf = g.FaceCount();
        if (ni > nf)
            t_.Error("material list for " + std::to_string(ni) + " faces, the mesh has " + std::to_string(nf));
        // Sized to every face even when fewer indices are listed, so faceMaterial always has one
        // entry per face.
        ResizeLarge(g.faceMaterial, nf);
        t_.ExpectNumbers(NumberKind::UInt, ni);
        for (std::uint32_t f = 0; f < ni; ++f) {
            // Unlike the vertex and normal lists, this uses the window only when IntsAhead says
            // so, for either tokenizer.
            if (t_.IntsAhead()) {
                f += MaterialsFromWindow(g.faceMaterial.data() + f, ni - f, nm);
                if (f == ni) break;
            }
            const std::uint32_t m = t_.ReadUInt("material index");
            if (m >= nm)
                t_.Error("material index " + std::to_string(m) + " out of range (" + std::to_string(nm) + " materials)");
            g.faceMaterial[f] = m;
        }
        if (ni < nf) {
            // Some exporters list fewer faces: the last index carries on.
            const std::uint32_t last = ni > 0 ? g.faceMaterial[ni - 1] : 0;
            std::fill(g.faceMaterial.begin() + ni, g.faceMaterial.end(), last);
            Warn(t_.Where() + ": material list covers " + std::to_string(ni) + " of " + std::to_string(nf) + " faces");
        }
        for (;;) {
            Next n = t_.Peek();
            if (n == Next::Close) {
                t_.Expect(Next::Close, "");
                break;
            }
            if (n == Next::Open) {
                // A material given by reference keeps its name in the slot; the entry is popped so
                // it does not stay in doc_.references.
                std::uint32_t r = Reference();
                XofMaterialSlot slot;
                slot.reference = doc_.references[r];
                doc_.references.pop_back();
                mesh.materials.push_back(std::move(slot));
                continue;
            }
            if (n != Next::Name) t_.Error(n == Next::End ? "unexpected end of file inside a material list" : "unexpected data inside a material list");
            std::string id;
            t_.ReadName(id);
            if (Is(id, "Material")) {
                XofMaterialSlot slot;
                // An inline material is added to doc_.materials and the slot holds its index.
                slot.material = MaterialObject();
                mesh.materials.push_back(std::move(slot));
            } else if (id == "template") {
                Template();
            } else {
                Unknown(id);
            }
        }
        // Checked after the children, because the slots come after the indices; only the largest
        // index used must have a slot, not all nm declared.
        if (nf > 0 && nm > 0) {
            const std::uint32_t maxUsed = *std::max_element(g.faceMaterial.begin(), g.faceMaterial.end());
            if (maxUsed >= mesh.materials.size())
                t_.Error("material index " + std::to_string(maxUsed) + " used, but the list holds " +
                         std::to_string(mesh.materials.size()) + " materials");
        }
        // With no materials declared, the mesh keeps no per-face material indices.
        if (nm == 0) g.faceMaterial.clear();
    }

    // Returns the material's index in doc_.materials: face colour RGBA, power, specular RGB and
    // emissive RGB, then optional texture and other children.
    int MaterialObject() {
        const int index = static_cast<int>(doc_.materials.size());
        doc_.materials.emplace_back();
        XofMaterial& m = doc_.materials[static_cast<std::size_t>(index)];
        Open(m.name);
        t_.ReadFloats(m.faceColor, 4);
        m.power = t_.ReadFloat();
        t_.ReadFloats(m.specular, 3);
        t_.ReadFloats(m.emissive, 3);
        for (;;) {
            Next n = t_.Peek();
            if (n == Next::Close) {
                t_.Expect(Next::Close, "");
                break;
            }
            if (n != Next::Name) t_.Error(n == Next::End ? "unexpected end of file inside a material" : "unexpected data inside a material");
            std::string id;
            t_.ReadName(id);
            if (Is(id, "TextureFilename")) {
                std::string name;
                Open(name);
                XofMaterial& mm = doc_.materials[static_cast<std::size_t>(index)];
                t_.ReadString(mm.texture);
                mm.hasTexture = true;
                Close();
            } else if (id == "template") {
                Template();
            } else {
                Unknown(id);
            }
        }
        return index;
    }

    T& t_;
    XofDocument& doc_;
};

// The header is "xof ", a two-digit major and minor version, a four-character encoding and a
// four-digit float size; "xof 0303txt 0032" gives version 3.3, text, 32-bit floats.
void ReadHeader(Cursor& raw, XofHeader& h) {
    if (!raw.Ensure(16)) Fail(D3DRMERR_BADFILE, "offset 0: file shorter than the 16-byte X-file header");
    const char* p = raw.p;
    if (std::memcmp(p, "xof ", 4) != 0) Fail(D3DRMERR_BADFILE, "offset 0: not an X file (no \"xof \" signature)");
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(p[4]) || !digit(p[5]) || !digit(p[6]) || !digit(p[7]))
        Fail(D3DRMERR_BADFILE, "offset 4: malformed version");
    h.major = (p[4] - '0') * 10 + (p[5] - '0');
    h.minor = (p[6] - '0') * 10 + (p[7] - '0');
    // Only major version 3 is read; the minor version is recorded but not checked.
    if (h.major != 3) Fail(D3DRMERR_BADFILE, "offset 4: unsupported format version " + std::string(p + 4, 4));
    std::string format(p + 8, 4), floats(p + 12, 4);
    if (format == "txt ") h.encoding = Encoding::Text;
    else if (format == "bin ") h.encoding = Encoding::Binary;
    else if (format == "tzip") h.encoding = Encoding::Text, h.compressed = true;
    else if (format == "bzip") h.encoding = Encoding::Binary, h.compressed = true;
    else Fail(D3DRMERR_BADFILE, "offset 8: unknown encoding \"" + format + "\"");
    if (floats == "0032") h.floatBits = 32;
    else if (floats == "0064") h.floatBits = 64;
    else Fail(D3DRMERR_BADFILE, "offset 12: unknown float size \"" + floats + "\"");
    // The cursor moves past the header only after every field has been accepted.
    raw.p += 16;
}

template <class T>
void ParseWith(Cursor& cursor, XofDocument& doc, bool mayReadAhead = true) {
    // The text tokenizer takes a read-ahead flag; the binary one needs the float width from the
    // header instead.
    if constexpr (std::is_same_v<T, TextTokenizer>) {
        // Reading ahead needs a second core: on one, the thread would only
        // take turns with this one.
        T tokens(cursor, mayReadAhead && cores::Usable() >= 2 && cursor.Remaining() >= kLargeText);
        ParseDataObjects(tokens, doc);
    } else {
        T tokens(cursor, doc.header.floatBits);
        ParseDataObjects(tokens, doc);
    }
}

}  // namespace

// Defined here and instantiated below for both tokenizers, since the template is not in the
// header.
template <class Tokenizer>
void ParseDataObjects(Tokenizer& tokens, XofDocument& doc) {
    Parser<Tokenizer>(tokens, doc).Run();
}
template void ParseDataObjects<TextTokenizer>(TextTokenizer&, XofDocument&);
template void ParseDataObjects<BinaryTokenizer>(BinaryTokenizer&, XofDocument&);

void ParseStream(Cursor& raw, XofDocument& doc) {
    ReadHeader(raw, doc.header);
    if (!doc.header.compressed) {
        // Large text goes in larger pieces, so that reading numbers ahead on
        // a second thread is handed over less often.
        if (doc.header.encoding == Encoding::Text && raw.Remaining() >= kLargeText) raw.SetWindow(kLargeTextWindow);
        if (doc.header.encoding == Encoding::Text) ParseWith<TextTokenizer>(raw, doc);
        else ParseWith<BinaryTokenizer>(raw, doc);
        return;
    }
    // Faults in compressed data are told by offset: its line breaks are
    // not counted.
    raw.CountLines(false);
    // After the header, compressed files hold a 4-byte size of the whole inflated file, header
    // included, copied in host byte order.
    if (!raw.Ensure(4)) Fail(D3DRMERR_BADFILE, "offset 16: compressed file without its size field");
    std::uint32_t total;
    std::memcpy(&total, raw.p, 4);
    raw.p += 4;
    if (total < 16) Fail(D3DRMERR_BADFILE, "offset 16: compressed file declares a size smaller than its header");
    // The inflated body is total - 16 bytes, because the size counts the header that is not
    // compressed.
    MszipSource inflated(raw, total - 16u, raw.Remaining());
    // A window no larger than the data needs, but room for the longest
    // binary string the reader accepts.
    const std::uint64_t window = std::clamp<std::uint64_t>(inflated.Size() + 16, 2 * kMaxStringLength + 64, 1u << 20);
    Cursor cursor(inflated, static_cast<std::size_t>(window));
    try {
        // The second core already inflates: no reading ahead.
        if (doc.header.encoding == Encoding::Text) ParseWith<TextTokenizer>(cursor, doc, false);
        else ParseWith<BinaryTokenizer>(cursor, doc);
    } catch (XofFailure& failure) {
        // Messages that begin with an offset, other than faults in the compressed blocks
        // themselves, are about the inflated stream, so they are prefixed to say so; the rethrow
        // carries the changed message.
        if (failure.message.rfind("offset", 0) == 0 && failure.message.find("compressed block") == std::string::npos)
            failure.message = "inflated data " + failure.message;
        throw;
    }
}

// Reads a file from disk through a cursor of 256 KiB pieces.
void ReadXofFile(const std::string& path, XofDocument& doc) {
    FileSource file(path);
    // Pieces small enough to stay in the processor's cache between being
    // read and being parsed.
    Cursor raw(file, 256u << 10);
    ParseStream(raw, doc);
}

// Parses a buffer already in memory; the cursor covers all of it at once.
void ReadXofMemory(const void* data, std::size_t size, XofDocument& doc) {
    Cursor raw(static_cast<const char*>(data), size);
    ParseStream(raw, doc);
}

}  // namespace xof
