// Writes the fuzzers' seed corpora: X files from the engine's own writer
// (every encoding, several save options, a compressed file of many blocks)
// and small texture images.
//
//   xof_make_corpus OUTPUT_FOLDER   (writes OUTPUT_FOLDER/xof_reader, /image_decoder)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "engine/Material.h"
#include "engine/MeshData.h"
#include "engine/Texture.h"
#include "engine/xof/Mszip.h"
#include "engine/xof/Writer.h"

namespace {

// Builds a grid over the unit square, rippled in z by a sine. It has (subdivisions+1)^2 vertices
// and one quad per cell, plus two materials, one 1x1 texture and per-face lists. Callers pass at
// least 1, since the coordinates divide by subdivisions. For example, Cube(2) gives 9 vertices and
// 4 faces.
MeshData Cube(int subdivisions) {
    MeshData d;
    const int n = subdivisions + 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = static_cast<float>(i) / static_cast<float>(subdivisions);
            const float y = static_cast<float>(j) / static_cast<float>(subdivisions);
            d.positions.push_back({x, y, std::sin(x * 3.0f) * 0.25f});
            d.normals.push_back({0, 0, -1});
            d.texcoords.push_back({x, 1 - y});
        }
    d.faceStart.push_back(0);
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const std::uint32_t v = static_cast<std::uint32_t>(j * n + i);
            // The corners run v, the vertex a row above, its right neighbour, then v+1. Normals
            // reuse the same indexes because each vertex has exactly one normal.
            const std::uint32_t quad[4] = {v, v + static_cast<std::uint32_t>(n), v + static_cast<std::uint32_t>(n) + 1, v + 1};
            d.cornerVertex.insert(d.cornerVertex.end(), quad, quad + 4);
            d.cornerNormal.insert(d.cornerNormal.end(), quad, quad + 4);
            // faceStart starts at 0 and gains the running corner count after each quad, so face
            // f's corners lie between faceStart[f] and faceStart[f+1]; for Cube(2) that is 0, 4,
            // 8, 12, 16.
            d.faceStart.push_back(static_cast<std::uint32_t>(d.cornerVertex.size()));
        }
    auto shiny = RefPtr<IDirect3DRMMaterial>::Adopt(new IDirect3DRMMaterial(16));
    shiny->SetName("Shiny");
    auto dull = RefPtr<IDirect3DRMMaterial>::Adopt(new IDirect3DRMMaterial(1));
    d.materials = {shiny, dull};
    auto image = std::make_shared<Image>();
    image->width = image->height = 1;
    image->pixels = {0xFFFFFFFFu};
    d.textures.emplace_back(RefPtr<IDirect3DRMTexture>::Adopt(new IDirect3DRMTexture(image, "brick.bmp")));
    // The three per-face patterns use different periods. Material 1 goes on every third face, the
    // two colours alternate, and texture 0 goes on every fourth face with kNoIndex elsewhere.
    for (std::uint32_t f = 0; f < d.FaceCount(); ++f) {
        d.faceMaterial.push_back(f % 3 == 0 ? 1 : 0);
        d.faceColor.push_back(f % 2 ? 0xFF8040C0u : 0x80FFFFFFu);
        d.faceTexture.push_back(f % 4 == 0 ? 0 : MeshData::kNoIndex);
    }
    return d;
}

void Write(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, so the file is closed at the end of the statement; a failed open
    // or write is not reported.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Keeps the 16-byte header and rewrites its format field at offset 8: "txt " becomes "tzip" and
// anything else becomes "bzip". The bytes after offset 16 are then compressed. "xof 0303txt 0032",
// for instance, becomes "xof 0303tzip0032".
std::string Compressed(const std::string& file) {
    std::string header = file.substr(0, 16);
    std::memcpy(&header[8], header.compare(8, 4, "txt ") == 0 ? "tzip" : "bzip", 4);
    return xof::MszipCompress(header, file.substr(16));
}

// Emits the low `bytes` bytes of v, least significant first; Le(40, 4) gives the bytes 0x28, 0, 0,
// 0.
std::string Le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// A bottom-up Windows bitmap of w x h pixels at 8, 24 or 32 bits.
std::string Bitmap(int w, int h, int bits) {
    // Rows are padded to a multiple of 4 bytes. At 3 pixels and 24 bits, (72 + 31) / 32 = 3 words,
    // so the stride is 12 bytes: 9 of pixels and 3 of padding.
    const int stride = ((w * bits + 31) / 32) * 4;
    // Only 8-bit images carry a palette: 256 entries of 4 bytes each.
    const int palette = bits == 8 ? 256 * 4 : 0;
    std::string pixels;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            // At 8 bits each pixel is a palette index, (x + y) wrapped at 256.
            if (bits == 8) row.push_back(static_cast<char>((x + y) & 0xFF));
            else {
                // Three channel bytes per pixel; at 32 bits a fourth byte, 0xff, follows.
                row += std::string{static_cast<char>(x * 40), static_cast<char>(y * 60), static_cast<char>(200)};
                if (bits == 32) row.push_back('\xff');
            }
        }
        // Zero padding brings each row up to the stride.
        row.resize(static_cast<std::size_t>(stride), '\0');
        pixels += row;
    }
    // Builds the 40-byte info header. A positive height makes the image bottom-up, with 1 plane
    // and no compression. The resolution is 2835 pixels per metre on each axis, and 256 colours
    // are used only at 8 bits.
    std::string info = Le(40, 4) + Le(static_cast<std::uint32_t>(w), 4) + Le(static_cast<std::uint32_t>(h), 4) + Le(1, 2) +
                       Le(static_cast<std::uint32_t>(bits), 2) + Le(0, 4) + Le(static_cast<std::uint32_t>(pixels.size()), 4) +
                       Le(2835, 4) + Le(2835, 4) + Le(bits == 8 ? 256 : 0, 4) + Le(0, 4);
    std::string pal;
    // Grey palette: i * 0x010101 puts i into each of the three colour bytes and leaves the fourth
    // at 0.
    for (int i = 0; i < palette / 4; ++i) pal += Le(static_cast<std::uint32_t>(i * 0x010101), 4);
    // The pixel data starts after the 14-byte file header, the info header and the palette; for 8
    // bits that is 14 + 40 + 1024 = 1078.
    const std::uint32_t offset = static_cast<std::uint32_t>(14 + info.size() + pal.size());
    // The file header holds "BM", the total file size, four reserved zero bytes and the pixel data
    // offset.
    return "BM" + Le(static_cast<std::uint32_t>(offset + pixels.size()), 4) + Le(0, 4) + Le(offset, 4) + info + pal + pixels;
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 on wrong usage. The two subfolders are not created here, so writes into missing
    // folders fail silently.
    if (argc != 2) {
        std::fputs("usage: xof_make_corpus OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    const std::string xdir = std::string(argv[1]) + "/xof_reader/";
    const std::string idir = std::string(argv[1]) + "/image_decoder/";
    const MeshData small = Cube(2);
    // Each option set below yields four files: text, binary, and a compressed copy of each.
    const struct {
        const char* name;
        D3DRMSAVEOPTIONS options;
    } kOptions[] = {{"plain", 0}, {"all", D3DRMXOFSAVE_ALL}, {"templates", D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES},
                    {"materials", D3DRMXOFSAVE_MATERIALS | D3DRMXOFSAVE_TEXTURENAMES}};
    for (const auto& o : kOptions) {
        const std::string text = xof::WriteMeshString(small, "Grid", D3DRMXOF_TEXT, o.options);
        const std::string binary = xof::WriteMeshString(small, "Grid", D3DRMXOF_BINARY, o.options);
        Write(xdir + "text_" + o.name + ".x", text);
        Write(xdir + "binary_" + o.name + ".x", binary);
        Write(xdir + "tzip_" + o.name + ".x", Compressed(text));
        Write(xdir + "bzip_" + o.name + ".x", Compressed(binary));
    }
    // Several compressed blocks that lean on each other's history.
    Write(xdir + "tzip_blocks.x", Compressed(xof::WriteMeshString(Cube(40), "", D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL)));
    // A frame hierarchy around a written mesh, with references and an
    // unknown object.
    std::string mesh = xof::WriteMeshString(small, "Grid", D3DRMXOF_TEXT, D3DRMXOFSAVE_ALL);
    // Keeps the text from the first "Mesh " onward, dropping the writer's own header and anything
    // before the mesh, so the handwritten header below can precede it.
    mesh = mesh.substr(mesh.find("Mesh "));
    // A frame with a transform matrix and a child that refers to Grid by name and carries an
    // AnimationKey, followed by an object of a template the file never declares.
    Write(xdir + "text_frames.x",
          "xof 0303txt 0032\n" + mesh +
              "Frame Scene {\n FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,2,0,0,1;; }\n"
              " Frame Child { {Grid} AnimationKey { 0; 1; 0; 3; 1,2,3;;; } }\n}\n"
              "QR_Light Lamp { \"Scene\"; \"\"; 1; 1.0; 0.0; 0.0;; 1; 1; 1;; 0.5; 10; }\n");

    // Numbers the renderer must survive: non-finite spellings (read as 0),
    // coordinates near the float limit, and slivers next to a far vertex.
    Write(xdir + "text_nonfinite.x",
          "xof 0302txt 0032\nMesh { 4; nan;0;inf;, 1;-inf;0;, 0;1;-1.#IND00;, 1;1;1.#QNAN0;;\n"
          " 2; 3;0,1,2;, 3;1,3,2;; MeshNormals { 1; NaN;0;-Infinity;; 2; 3;0,0,0;, 3;0,0,0;; } }\n");
    // The coordinates of plus and minus 1e38 sit close to the largest float, so sums or transforms
    // of them can overflow.
    Write(xdir + "text_huge.x",
          "xof 0302txt 0032\nMesh { 3; 1e38;0;1;, -1e38;1e38;1;, 0;-1e38;1;; 1; 3;0,1,2;; }\n");
    Write(xdir + "text_slivers.x",
          "xof 0302txt 0032\nMesh { 4; 0;0;0;, 1e-30;0;0;, 0;1e-30;0;, 1e30;1e30;1e30;; 2; 3;0,1,2;, 3;1,2,3;; }\n");

    Write(idir + "rgb24.bmp", Bitmap(3, 2, 24));
    Write(idir + "rgb32.bmp", Bitmap(2, 2, 32));
    Write(idir + "indexed8.bmp", Bitmap(5, 3, 8));
    // The explicit length of 12 (four pixels of three bytes) is needed because the data contains
    // zero bytes, which would end a C string.
    Write(idir + "binary.ppm", std::string("P6\n2 2\n255\n") + std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12));
    Write(idir + "ascii.ppm", "P3\n# comment\n2 1\n255\n255 0 0  0 0 255\n");
    // A maximum value of 65535 means two bytes per sample, so one pixel takes 6 bytes; the header
    // is all on one line, separated by spaces.
    Write(idir + "wide.ppm", std::string("P6 1 1 65535\n") + std::string("\xff\xff\x00\x00\x80\x00", 6));
    return 0;
}
