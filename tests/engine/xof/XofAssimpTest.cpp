// A second, independent reader (Assimp) must see in our files the geometry
// we wrote: face counts and every face corner's position.
#include <gtest/gtest.h>

#ifdef QUORREL_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "XofTestUtil.h"
#include "engine/xof/Mszip.h"
#include "engine/xof/Writer.h"

namespace {

using Corner = std::array<float, 3>;

// One entry per face corner, read through cornerVertex and optionally with z negated. The list is
// sorted so the comparison ignores the order of faces and corners.
std::vector<Corner> OurCorners(const MeshData& d, bool flipZ) {
    std::vector<Corner> out;
    for (std::uint32_t c : d.cornerVertex) {
        const D3DVECTOR& p = d.positions[c];
        out.push_back({p.x, p.y, flipZ ? -p.z : p.z});
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(XofAssimp, ReadsOurTextBinaryAndCompressedFiles) {
    MeshData d = xoftest::Cube();
    // Moving one vertex off the cube's symmetric positions means a corner read from the wrong
    // vertex changes the sorted list.
    d.positions[7] = {0.3f, -2.5f, 4.125f};
    const struct {
        const char* name;
        D3DRMXOFFORMAT format;
        const char* zip;
        D3DRMSAVEOPTIONS options;
    } kCases[] = {
        {"text, all", D3DRMXOF_TEXT, nullptr, D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES},
        {"text, geometry only", D3DRMXOF_TEXT, nullptr, 0},
        {"binary, all", D3DRMXOF_BINARY, nullptr, D3DRMXOFSAVE_ALL | D3DRMXOFSAVE_TEMPLATES},
        {"binary, no templates", D3DRMXOF_BINARY, nullptr, D3DRMXOFSAVE_ALL},
        {"compressed text", D3DRMXOF_TEXT, "tzip", D3DRMXOFSAVE_ALL},
        {"compressed binary", D3DRMXOF_BINARY, "bzip", D3DRMXOFSAVE_ALL},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string bytes = xof::WriteMeshString(d, "Cube", c.format, c.options);
        if (c.zip) {
            // Keeps the 16-byte header with the format name put in bytes 8 to 11, then compresses
            // the rest of the file behind it.
            std::string header = bytes.substr(0, 16);
            std::memcpy(&header[8], c.zip, 4);
            bytes = xof::MszipCompress(header, bytes.substr(16));
        }
        Assimp::Importer importer;
        // Flags 0 asks for no post-processing, and the hint "x" names the format by file
        // extension.
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "x");
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        unsigned faces = 0;
        std::vector<Corner> theirs;
        // Faces and corners are totalled over every mesh in the scene, so the result does not
        // depend on how many meshes the importer makes.
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh* mesh = scene->mMeshes[m];
            faces += mesh->mNumFaces;
            for (unsigned f = 0; f < mesh->mNumFaces; ++f)
                for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) {
                    const aiVector3D& p = mesh->mVertices[mesh->mFaces[f].mIndices[k]];
                    theirs.push_back({p.x, p.y, p.z});
                }
        }
        std::sort(theirs.begin(), theirs.end());
        // The total must equal our face count, counting each face once whatever its number of
        // corners.
        EXPECT_EQ(faces, d.FaceCount());
        // Assimp may turn the left-handed data right-handed by negating z.
        EXPECT_TRUE(theirs == OurCorners(d, false) || theirs == OurCorners(d, true));
    }
}

}  // namespace
#endif
