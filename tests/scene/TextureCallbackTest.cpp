/*
 * Checks the texture-loading helpers: ReplaceExtension swaps or appends an extension, and
 * LoadTextureCallback resolves a requested texture in the test data directory.
 */
#include "scene/TextureCallback.h"

#include <gtest/gtest.h>

TEST(ReplaceExtension, LastDotAfterTheDirectory) {
    const struct {
        const char* name;
        const char* result;
    } kCases[] = {
        {"wood.ppm", "wood.BMP"},
        {"wood", "wood.BMP"},
        {"a.b.c", "a.b.BMP"},
        {"dir.x/wood", "dir.x/wood.BMP"},
        {"dir.x\\wood", "dir.x\\wood.BMP"},
        {"C:wood.gif", "C:wood.BMP"},
        {"./textures/wood", "./textures/wood.BMP"},
        {"", ".BMP"},
    };
    // The cases require the dot to come after the last slash, backslash or drive colon. In
    // dir.x/wood the dot lies in the directory, so the extension is appended. An empty name
    // becomes just the extension.
    for (const auto& c : kCases) EXPECT_EQ(ReplaceExtension(c.name, ".BMP"), c.result) << c.name;
}

TEST(LoadTextureCallback, TriesBitmapThenPpm) {
    const std::string data = QUORREL_TEST_DATA;
    const struct {
        const char* requested;
        HRESULT result;
        const char* loaded;  // file name of the texture, relative to data/
    } kCases[] = {
        {"brick.ppm", D3DRM_OK, "brick.BMP"},  // both exist: the bitmap wins
        {"wood.bmp", D3DRM_OK, "wood.PPM"},
        {"wood", D3DRM_OK, "wood.PPM"},
        {"lower.x", D3DRM_OK, "lower.ppm"},  // lower-case extension on disk
        {"missing.ppm", D3DRMERR_FILENOTFOUND, nullptr},
    };
    for (const auto& c : kCases) {
        std::string name = data + "/" + c.requested;
        RefPtr<IDirect3DRMTexture> texture;
        // The requested extension does not decide the file: brick.ppm loads brick.BMP, wood.bmp
        // falls back to wood.PPM, and a missing file gives the not-found code with no texture.
        EXPECT_EQ(LoadTextureCallback(name.data(), nullptr, texture.Put()), c.result)
            << c.requested;
        if (c.loaded) {
            ASSERT_TRUE(texture) << c.requested;
            EXPECT_EQ(texture->FileName(), data + "/" + c.loaded) << c.requested;
        } else {
            EXPECT_FALSE(texture) << c.requested;
        }
    }
}
