// Small rendered scenes compared with golden images: each shading mode, fill
// mode, light type, texture filter, a decal and the mono model.
//
// On a mismatch the rendered image is written to raster_actual/<name>.png in
// the working directory (the build folder under ctest) and the test fails.
// QUORREL_UPDATE_GOLDENS=1 writes the goldens instead.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "Stage.h"
#include "engine/core/UsableCores.h"

namespace {

using stage::Stage;

QImage Capture(const Stage& s) {
    const int w = static_cast<int>(s.device->GetWidth()), h = static_cast<int>(s.device->GetHeight());
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, s.Pixel(x, y));
    return img;
}

// Thresholds. The renderer is deterministic IEEE single-precision arithmetic
// (no fused multiply-add on baseline x86-64, no fast-math), so the gcc, clang
// and sanitizer builds render the same bits; what may differ between
// machines is the last bit of libm's pow, log2 and cos (specular highlights,
// mip levels, spot cones), which moves a channel by a step or two. A real
// fault (a wrong colour, a missing or misplaced face, a shifted edge)
// changes some channel by far more than 8, or moves the mean over 0.05.
constexpr int kMaxChannelDiff = 8;
constexpr double kMaxMeanDiff = 0.05;

void CompareWithGolden(const std::string& name, const QImage& actual) {
    const QString golden = QString::fromStdString(std::string(QUORREL_TEST_DATA) + "/" + name + ".png");
    if (std::getenv("QUORREL_UPDATE_GOLDENS")) {
        ASSERT_TRUE(actual.save(golden)) << name;
        return;
    }
    QImage expected(golden);
    int maxDiff = 256;
    double mean = 256;
    if (!expected.isNull() && expected.size() == actual.size()) {
        expected = expected.convertToFormat(QImage::Format_RGB32);
        maxDiff = 0;
        double sum = 0;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x) {
                const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
                const int d[3] = {std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                  std::abs(qBlue(a) - qBlue(e))};
                for (int k : d) {
                    maxDiff = std::max(maxDiff, k);
                    sum += k;
                }
            }
        mean = sum / (3.0 * actual.width() * actual.height());
    }
    if (maxDiff > kMaxChannelDiff || mean > kMaxMeanDiff) {
        QDir().mkpath("raster_actual");
        const QString out = "raster_actual/" + QString::fromStdString(name) + ".png";
        actual.save(out);
        ADD_FAILURE() << name << ": max channel difference " << maxDiff << ", mean " << mean
                      << " (golden " << golden.toStdString() << ", actual written to "
                      << QDir::current().absoluteFilePath(out).toStdString() << ")";
    }
}

// A lit sphere at (0, 0, 3): grey ambient, a white directional light from the
// upper left.
void LitSphere(Stage& s, DWORD quality, D3DCOLOR color = 0xFFE0A040u) {
    RefPtr<IDirect3DRMFrame> f = s.Frame();
    RefPtr<IDirect3DRMMeshBuilder> ball = s.Sphere(1, 16, 12);
    ball->SetColor(color);
    f->AddVisual(ball.Get());
    f->SetPosition(nullptr, 0, 0, 3);
    s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 0.2f, 0.2f, 0.2f);
    RefPtr<IDirect3DRMFrame> lf = s.Frame();
    lf->SetOrientation(nullptr, 1, -1, 1, 0, 1, 0);
    s.Light(lf.Get(), D3DRMLIGHT_DIRECTIONAL, 1, 1, 1);
    s.device->SetQuality(quality);
}

// A quad grid facing the camera at z = 4 filling the view, lit by `type`
// from a frame at (x, y, z) looking at the quad.
void LitWall(Stage& s, D3DRMLIGHTTYPE type, float x, float y, float z,
             const std::function<void(IDirect3DRMLight*)>& tune) {
    RefPtr<IDirect3DRMFrame> f = s.Frame();
    RefPtr<IDirect3DRMMeshBuilder> wall = s.Quad(-2, -2, 2, 2, 0, 16);
    wall->SetColor(0xFFFFFFFFu);
    f->AddVisual(wall.Get());
    f->SetPosition(nullptr, 0, 0, 4);
    s.Light(s.root.Get(), D3DRMLIGHT_AMBIENT, 0.1f, 0.1f, 0.1f);
    RefPtr<IDirect3DRMFrame> lf = s.Frame();
    lf->SetPosition(nullptr, x, y, z);
    lf->SetOrientation(nullptr, -x * 0.5f, -y * 0.5f, 4 - z, 0, 1, 0);
    RefPtr<IDirect3DRMLight> l = s.Light(lf.Get(), type, 1.0f, 0.9f, 0.6f);
    if (tune) tune(l.Get());
    s.device->SetQuality(D3DRMRENDER_GOURAUD);
}

// A checkered floor receding from the camera, y = -1, z from 1.2 to 30.
void TexturedFloor(Stage& s, D3DRMTEXTUREQUALITY quality) {
    RefPtr<IDirect3DRMFrame> f = s.Frame();
    RefPtr<IDirect3DRMMeshBuilder> floor;
    ASSERT_EQ(s.rm->CreateMeshBuilder(floor.Put()), D3DRM_OK);
    floor->AddVertex(-4, -1, 1.2f);
    floor->AddVertex(-4, -1, 30);
    floor->AddVertex(4, -1, 30);
    floor->AddVertex(4, -1, 1.2f);
    const DWORD v[4] = {0, 1, 2, 3};
    ASSERT_EQ(floor->AddFaceIndices(4, v, nullptr, nullptr), D3DRM_OK);
    const float uv[4][2] = {{0, 0}, {0, 24}, {8, 24}, {8, 0}};
    for (DWORD i = 0; i < 4; ++i) floor->SetTextureCoordinates(i, uv[i][0], uv[i][1]);
    auto tex = RefPtr<IDirect3DRMTexture>::Adopt(
        new IDirect3DRMTexture(stage::Checker(32, 32, 4, 0xFFFFFFFFu, 0xFF2060C0u)));
    floor->SetTexture(tex.Get());
    floor->SetColor(0xFFFFFFFFu);
    f->AddVisual(floor.Get());
    s.device->SetQuality(D3DRMRENDER_UNLITFLAT);
    s.device->SetTextureQuality(quality);
    s.root->SetSceneBackgroundRGB(0.3f, 0.3f, 0.3f);
}

struct Scene {
    const char* name;
    std::function<void(Stage&)> build;
    const GUID* driver = nullptr;
};

const GUID& MonoDriver() { return GetSoftwareDriver(1).guid; }

TEST(Golden, Scenes) {
    const Scene kScenes[] = {
        {"shade_flat", [](Stage& s) { LitSphere(s, D3DRMRENDER_FLAT); }},
        {"shade_gouraud", [](Stage& s) { LitSphere(s, D3DRMRENDER_GOURAUD); }},
        {"shade_phong",
         [](Stage& s) {
             LitSphere(s, D3DRMRENDER_PHONG);
             RefPtr<IDirect3DRMMaterial> m;
             s.rm->CreateMaterial(12, m.Put());
             m->SetSpecular(1, 1, 1);
             m->SetEmissive(0.1f, 0, 0.15f);
             RefPtr<IDirect3DRMFrameArray> kids;
             s.root->GetChildren(kids.Put());
             auto* b = static_cast<IDirect3DRMMeshBuilder*>(kids->Items()[1]->Visuals()[0].Get());
             b->SetMaterial(m.Get());
         }},
        {"shade_unlitflat",
         [](Stage& s) {
             LitSphere(s, D3DRMRENDER_UNLITFLAT);
             RefPtr<IDirect3DRMFrameArray> kids;
             s.root->GetChildren(kids.Put());
             auto* b = static_cast<IDirect3DRMMeshBuilder*>(kids->Items()[1]->Visuals()[0].Get());
             for (int i = 0; i < b->GetFaceCount(); ++i) {
                 RefPtr<IDirect3DRMFace> face;
                 b->GetFace(static_cast<DWORD>(i), face.Put());
                 face->SetColorRGB((i % 7) / 6.0f, (i % 5) / 4.0f, (i % 3) / 2.0f);
             }
         }},
        {"shade_vertexcolors",
         [](Stage& s) {
             LitSphere(s, D3DRMSHADE_GOURAUD | D3DRMLIGHT_OFF | D3DRMFILL_SOLID);
             RefPtr<IDirect3DRMFrameArray> kids;
             s.root->GetChildren(kids.Put());
             auto* b = static_cast<IDirect3DRMMeshBuilder*>(kids->Items()[1]->Visuals()[0].Get());
             b->SetColorSource(D3DRMCOLOR_FROMVERTEX);
             for (int i = 0; i < b->GetVertexCount(); ++i) {
                 D3DVECTOR p;
                 b->GetVertex(static_cast<DWORD>(i), &p);
                 b->SetVertexColorRGB(static_cast<DWORD>(i), p.x * 0.5f + 0.5f, p.y * 0.5f + 0.5f, 0.5f);
             }
         }},
        {"material_fromframe",
         [](Stage& s) {
             LitSphere(s, D3DRMRENDER_GOURAUD);
             RefPtr<IDirect3DRMFrameArray> kids;
             s.root->GetChildren(kids.Put());
             kids->Items()[1]->SetMaterialMode(D3DRMMATERIAL_FROMFRAME);
             kids->Items()[1]->SetColorRGB(0.2f, 0.9f, 0.3f);
         }},
        {"fill_points", [](Stage& s) { LitSphere(s, D3DRMSHADE_GOURAUD | D3DRMLIGHT_ON | D3DRMFILL_POINTS); }},
        {"fill_wireframe",
         [](Stage& s) { LitSphere(s, D3DRMSHADE_GOURAUD | D3DRMLIGHT_ON | D3DRMFILL_WIREFRAME); }},
        {"light_ambient",
         [](Stage& s) {
             LitWall(s, D3DRMLIGHT_AMBIENT, 0, 0, 0, [](IDirect3DRMLight* l) { l->SetColorRGB(0.3f, 0.6f, 0.9f); });
         }},
        {"light_directional", [](Stage& s) { LitWall(s, D3DRMLIGHT_DIRECTIONAL, -2, 2, 0, nullptr); }},
        {"light_point",
         [](Stage& s) {
             LitWall(s, D3DRMLIGHT_POINT, 0.5f, 0.5f, 2.5f, [](IDirect3DRMLight* l) {
                 l->SetLinearAttenuation(0.5f);
                 l->SetRange(3);
             });
         }},
        {"light_spot",
         [](Stage& s) {
             LitWall(s, D3DRMLIGHT_SPOT, 0, 0, 0, [](IDirect3DRMLight* l) {
                 l->SetUmbra(0.2f);
                 l->SetPenumbra(0.5f);
             });
         }},
        // Parallel rays from (3, 0, 1) towards the wall frame's origin (0, 0, 4).
        {"light_parallelpoint", [](Stage& s) { LitWall(s, D3DRMLIGHT_PARALLELPOINT, 3, 0, 1, nullptr); }},
        {"light_enableframe",
         [](Stage& s) {
             // Two spheres; the directional light lights only the right one.
             LitSphere(s, D3DRMRENDER_GOURAUD);
             RefPtr<IDirect3DRMFrameArray> kids;
             s.root->GetChildren(kids.Put());
             IDirect3DRMFrame* ballFrame = kids->Items()[1].Get();
             ballFrame->SetPosition(nullptr, 1.1f, 0, 4);
             RefPtr<IDirect3DRMFrame> other = s.Frame();
             other->AddVisual(ballFrame->Visuals()[0].Get());
             other->SetPosition(nullptr, -1.1f, 0, 4);
             IDirect3DRMFrame* lightFrame = kids->Items()[2].Get();
             lightFrame->Lights()[0]->SetEnableFrame(ballFrame);
         }},
        {"tex_nearest", [](Stage& s) { TexturedFloor(s, D3DRMTEXTURE_NEAREST); }},
        {"tex_linear", [](Stage& s) { TexturedFloor(s, D3DRMTEXTURE_LINEAR); }},
        {"tex_mipnearest", [](Stage& s) { TexturedFloor(s, D3DRMTEXTURE_MIPNEAREST); }},
        {"tex_miplinear", [](Stage& s) { TexturedFloor(s, D3DRMTEXTURE_MIPLINEAR); }},
        {"tex_linearmipnearest", [](Stage& s) { TexturedFloor(s, D3DRMTEXTURE_LINEARMIPNEAREST); }},
        {"tex_linearmiplinear", [](Stage& s) { TexturedFloor(s, D3DRMTEXTURE_LINEARMIPLINEAR); }},
        {"decal",
         [](Stage& s) {
             // A red wall behind, and a decal whose black cells are transparent,
             // anchored by its centre texel at the frame's origin.
             RefPtr<IDirect3DRMFrame> wf = s.Frame();
             RefPtr<IDirect3DRMMeshBuilder> wall = s.Quad(-3, -3, 3, 3, 6);
             wall->SetColor(0xFFC02020u);
             wf->AddVisual(wall.Get());
             s.device->SetQuality(D3DRMRENDER_UNLITFLAT);
             auto tex = RefPtr<IDirect3DRMTexture>::Adopt(
                 new IDirect3DRMTexture(stage::Checker(16, 16, 4, 0xFFFFFF00u, 0xFF000000u)));
             tex->SetDecalSize(2, 2);
             tex->SetDecalOrigin(8, 8);
             tex->SetDecalTransparency(1);
             tex->SetDecalTransparentColor(0xFF000000u);
             RefPtr<IDirect3DRMFrame> df = s.Frame();
             df->SetPosition(nullptr, 0.5f, 0.5f, 4);
             df->AddVisual(tex.Get());
         }},
        {"mono_gouraud",
         [](Stage& s) {
             LitSphere(s, D3DRMRENDER_GOURAUD);
             s.device->SetShades(8);
         },
         &MonoDriver()},
        {"mono_flat_nodither",
         [](Stage& s) {
             LitSphere(s, D3DRMRENDER_FLAT);
             s.device->SetShades(4);
             s.device->SetDither(0);
         },
         &MonoDriver()},
    };
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        Stage s(64, 64, scene.driver);
        scene.build(s);
        s.Render();
        CompareWithGolden(scene.name, Capture(s));
    }
}

TEST(Golden, OneAndTwoThreadsRenderTheSameImage) {
    if (cores::Usable() < 2)
        GTEST_SKIP() << "one core: two render threads run as one, so the comparison cannot fail";
    QImage images[2];
    for (int threads = 1; threads <= 2; ++threads) {
        Stage s(64, 48);
        LitSphere(s, D3DRMRENDER_GOURAUD);
        s.device->SetRenderThreads(threads);
        s.Render();
        images[threads - 1] = Capture(s);
    }
    EXPECT_TRUE(images[0] == images[1]);
}

}  // namespace
