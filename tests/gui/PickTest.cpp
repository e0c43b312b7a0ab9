// Click selection in the 3D view and the selection overlay, on a small scene
// of known geometry: frame "Holder" 10 units in front of the camera holds
// builder "Layers" with three faces that all cover the pointer's pixel P:
//   face 0 "E", nearest (z -2): its first two corners coincide, so its
//       first three screen points lie on one line and its plane has no
//       depth; the engine's ray still hits its second triangle;
//   face 1 "B", farthest (z +2), a large square;
//   face 2 "F", between them (z 0), a square of side 2 whose first corner
//       is the builder's vertex 0.
// At P the engine reports E, the face chooser F.
#include <QColor>
#include <QTest>
#include <cmath>

#include "FormFixture.h"
#include "forms/SelectFace.h"

namespace {

class PickTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        MakeForm();
        holder = NewFrame(form->IScene.Get(), "Holder");
        holder->SetPosition(nullptr, 0, 0, 10);
        form->IRM->CreateMeshBuilder(layers.Put());
        layers->SetName("Layers");
        const float v[][3] = {{-1, 1, 0},     {1, 1, 0},      {1, -1, 0},      {-1, -1, 0},  // F
                              {-2, 2, 2},     {2, 2, 2},      {2, -2, 2},      {-2, -2, 2},
                              {-0.3f, -0.3f, -2}, {-0.3f, -0.3f, -2}, {0.3f, 0.3f, -2}, {-0.3f, 0.3f, -2}};
        for (const auto& p : v) layers->AddVertex(p[0], p[1], p[2]);
        const DWORD e[] = {8, 9, 10, 11}, b[] = {4, 5, 6, 7}, f[] = {0, 1, 2, 3};
        layers->AddFaceIndices(4, e, nullptr, nullptr);
        layers->AddFaceIndices(4, b, nullptr, nullptr);
        layers->AddFaceIndices(4, f, nullptr, nullptr);
        holder->AddVisual(layers.Get());
        form->RebuildTree();
        form->D3dView->Redraw();
    }

    // The device pixel of a point in Holder's coordinates.
    QPoint PixelOf(float x, float y, float z) {
        form->D3dView->SetDrawFrame(holder.Get());
        int px = 0, py = 0;
        form->Vport->ProjectPoint(D3DVECTOR{x, y, z}, px, py);
        return {px, py};
    }
    // P: inside E's triangle, F and B.
    QPoint Centre() { return PixelOf(-0.1f, 0.1f, -2); }
    void Click(QPoint at, TMouseButton button = TMouseButton::mbLeft) {
        form->VportMouseDown(form->Vport, button, 0, at.x(), at.y());
    }
    DWORD SelectedFaceIndex() const { return form->ISelFace ? form->ISelFace->Index() : ~DWORD{0}; }
    RefPtr<IDirect3DRMFace> Face(DWORD index) {
        RefPtr<IDirect3DRMFace> face;
        layers->GetFace(index, face.Put());
        return face;
    }
    RefPtr<IDirect3DRMFaceArray> Faces() {
        RefPtr<IDirect3DRMFaceArray> faces;
        layers->GetFaces(faces.Put());
        return faces;
    }

    RefPtr<IDirect3DRMFrame> holder;
    RefPtr<IDirect3DRMMeshBuilder> layers;
};

constexpr DWORD kNoFace = ~DWORD{0};

TEST_F(PickTest, FirstClickSelectsFrameBuilderAndTreeNodeWithoutAFace) {
    TDesignForm& f = *form;
    Click(Centre());
    EXPECT_EQ(f.ISelFrame.Get(), holder.Get());
    EXPECT_EQ(f.ISelBuilder.Get(), layers.Get());
    EXPECT_FALSE(f.ISelFace);
    ASSERT_NE(f.Tree->Selected(), nullptr);
    EXPECT_EQ(f.Tree->Selected()->Data(), layers.Get());
    EXPECT_EQ(f.StatBar->PanelText(12).toStdString(), "Builder - Layers");
    EXPECT_EQ(f.PickButton, TMouseButton::mbLeft);
    EXPECT_EQ(f.LastX, Centre().x());
    EXPECT_EQ(f.LastY, Centre().y());
    EXPECT_TRUE(ui.asked.empty());
}

TEST_F(PickTest, SecondClickOnTheBuilderSelectsAFaceByButton) {
    const struct {
        const char* name;
        TMouseButton button;
        DWORD face;
    } cases[] = {
        {"left: the engine's face, the edge-on one in front", TMouseButton::mbLeft, 0},
        {"right: the nearest plane, past the edge-on face", TMouseButton::mbRight, 2},
        {"middle: no face", TMouseButton::mbMiddle, kNoFace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Click(Centre());
        ASSERT_FALSE(form->ISelFace);
        Click(Centre(), c.button);
        EXPECT_EQ(form->ISelBuilder.Get(), layers.Get());
        EXPECT_EQ(SelectedFaceIndex(), c.face);
        EXPECT_EQ(form->PickButton, c.button);
        EXPECT_EQ(form->SelVertex, 0);
        // Start the next case from the frame level again.
        Click(QPoint(1, 1));
        EXPECT_FALSE(form->ISelBuilder);
    }
}

TEST_F(PickTest, ThirdClickWithinFourPixelsOfAVertexSelectsIt) {
    // F's top corners: vertex 1 (selectable) and vertex 0 (never selected).
    const struct {
        const char* name;
        float cornerX;
        int dx, dy;
        int vertex;
    } cases[] = {
        {"4 px in both directions", 1, -4, 4, 1},   {"1 px", 1, -1, 1, 1},
        {"5 px across", 1, -5, 4, 0},               {"5 px down", 1, -4, 5, 0},
        {"vertex 0 is never selected", -1, 4, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint corner = PixelOf(c.cornerX, 1, 0);
        // Inside F, away from E: the engine's face there is F.
        const QPoint near = corner + QPoint(c.cornerX > 0 ? -3 : 3, 3);
        Click(near);
        Click(near);
        ASSERT_EQ(SelectedFaceIndex(), 2u);
        Click(corner + QPoint(c.dx, c.dy));
        EXPECT_EQ(SelectedFaceIndex(), 2u);
        EXPECT_EQ(form->SelVertex, c.vertex);
        EXPECT_EQ(form->PrevVertex, 0);
        Click(QPoint(1, 1));
    }
}

TEST_F(PickTest, RightClicksRefineToTheFrontFaceAndItsVertex) {
    const QPoint corner = PixelOf(1, -1, 0);  // vertex 2
    const QPoint near = corner + QPoint(-3, -3);
    Click(near, TMouseButton::mbRight);
    Click(near, TMouseButton::mbRight);
    ASSERT_EQ(SelectedFaceIndex(), 2u);
    Click(corner + QPoint(-2, -2), TMouseButton::mbRight);
    EXPECT_EQ(form->SelVertex, 2);
    const D3DVECTOR pos = form->SelVertexPos;
    EXPECT_EQ(pos.x, 1.0f);
    EXPECT_EQ(pos.y, -1.0f);
    EXPECT_EQ(pos.z, 0.0f);
}

TEST_F(PickTest, ClickOnEmptySpaceClearsTheSelectionButKeepsTheTreeNode) {
    Click(Centre());
    Click(Centre());
    ASSERT_TRUE(form->ISelFace);
    Click(QPoint(1, 1));
    EXPECT_FALSE(form->ISelFrame);
    EXPECT_FALSE(form->ISelBuilder);
    EXPECT_FALSE(form->ISelFace);
    EXPECT_EQ(form->SelVertex, 0);
    ASSERT_NE(form->Tree->Selected(), nullptr);
    EXPECT_EQ(form->Tree->Selected()->Data(), layers.Get());
}

TEST_F(PickTest, FaceChooserSkipsPolygonsMissingThePixelAndMatchesOnAnyArray) {
    IDirect3DRMViewport* viewport = form->Vport->IRMVport.Get();
    // The same faces in another order go through the face objects one by
    // one instead of the builder's geometry; both must agree.
    auto reversed = RefPtr<IDirect3DRMFaceArray>::Adopt(new IDirect3DRMFaceArray({Face(2), Face(1), Face(0)}));
    const RefPtr<IDirect3DRMFaceArray> own = Faces();
    const QPoint outsideF = PixelOf(1.6f, 0, 2);  // only B there
    const struct {
        const char* name;
        QPoint at;
        DWORD face;
    } cases[] = {
        {"nearest of three", Centre(), 2},
        {"only the far face contains the pixel", outsideF, 1},
        {"nothing there", QPoint(1, 1), kNoFace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (IDirect3DRMFaceArray* faces : {own.Get(), reversed.Get()}) {
            RefPtr<IDirect3DRMFace> face = SelectFace(viewport, holder.Get(), faces, c.at.x(), c.at.y());
            EXPECT_EQ(face ? face->Index() : kNoFace, c.face);
        }
    }
    EXPECT_FALSE(SelectFace(nullptr, holder.Get(), Faces().Get(), 0, 0));
    EXPECT_FALSE(SelectFace(viewport, nullptr, Faces().Get(), 0, 0));
    EXPECT_FALSE(SelectFace(viewport, holder.Get(), nullptr, 0, 0));
    auto empty = RefPtr<IDirect3DRMFaceArray>::Adopt(new IDirect3DRMFaceArray());
    EXPECT_FALSE(SelectFace(viewport, holder.Get(), empty.Get(), 0, 0));
    EXPECT_TRUE(ui.asked.empty());
}

TEST_F(PickTest, FaceChooserReportsARefusedProjectionAsAnInternalError) {
    IDirect3DRMViewport* viewport = form->Vport->IRMVport.Get();
    const QPoint at = Centre();
    viewport->SetFront(5000);  // beyond the back plane: no projection
    EXPECT_FALSE(SelectFace(viewport, holder.Get(), Faces().Get(), at.x(), at.y()));
    auto one = RefPtr<IDirect3DRMFaceArray>::Adopt(new IDirect3DRMFaceArray({Face(2)}));
    EXPECT_FALSE(SelectFace(viewport, holder.Get(), one.Get(), at.x(), at.y()));
    const auto asked = ui.AskedOf(ScriptedUi::Kind::Message);
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& q : asked) {
        EXPECT_EQ(q.caption, "HRESULT Failure");
        EXPECT_NE(q.text.find("HR_SUCCEEDED(hr)"), std::string::npos) << q.text;
    }
}

TEST_F(PickTest, FaceSearchOverManyFacesAgreesWithTheFaceByFaceSearch) {
    // A wavy floor of 1,152 triangles, tilted, reaching behind the camera:
    // the search over the builder's geometry (which passes over runs of
    // faces by their boxes) must choose what the search through the face
    // objects chooses, at every pixel.
    RefPtr<IDirect3DRMFrame> tilted = NewFrame(form->IScene.Get(), "Tilted");
    tilted->AddRotation(D3DRMCOMBINE_REPLACE, 0, 0, 1, 0.3f);
    RefPtr<IDirect3DRMMeshBuilder> floor;
    form->IRM->CreateMeshBuilder(floor.Put());
    constexpr int kSide = 24;
    for (int j = 0; j <= kSide; ++j)
        for (int i = 0; i <= kSide; ++i)
            floor->AddVertex(i - kSide / 2.0f, -2 + 0.3f * std::sin(i * 0.7f + j), j - 4.0f);
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            const DWORD a = j * (kSide + 1) + i, c = a + kSide + 1;
            const DWORD t1[3] = {a, c, a + 1}, t2[3] = {a + 1, c, c + 1};
            floor->AddFaceIndices(3, t1, nullptr, nullptr);
            floor->AddFaceIndices(3, t2, nullptr, nullptr);
        }
    tilted->AddVisual(floor.Get());
    RefPtr<IDirect3DRMFaceArray> own;
    floor->GetFaces(own.Put());
    std::vector<RefPtr<IDirect3DRMFace>> backwards;
    for (DWORD i = own->GetSize(); i-- > 0;) {
        RefPtr<IDirect3DRMFace> face;
        own->GetElement(i, face.Put());
        backwards.push_back(face);
    }
    auto reversed = RefPtr<IDirect3DRMFaceArray>::Adopt(new IDirect3DRMFaceArray(backwards));
    IDirect3DRMViewport* viewport = form->Vport->IRMVport.Get();
    int hits = 0;
    for (int y = 0; y < form->Vport->Height(); y += 23)
        for (int x = 0; x < form->Vport->Width(); x += 23) {
            RefPtr<IDirect3DRMFace> fast = SelectFace(viewport, tilted.Get(), own.Get(), x, y);
            RefPtr<IDirect3DRMFace> slow = SelectFace(viewport, tilted.Get(), reversed.Get(), x, y);
            ASSERT_EQ(fast.Get(), slow.Get()) << x << ", " << y;
            hits += fast != nullptr;
        }
    EXPECT_GT(hits, 100);
}

TEST(PolygonContains, WindingRuleOnPixels) {
    const TPixel square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const TPixel backwards[] = {{0, 10}, {10, 10}, {10, 0}, {0, 0}};
    // A five-pointed star drawn in one stroke: its centre is wound twice.
    const TPixel star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    const TPixel line[] = {{0, 0}, {5, 5}, {10, 10}};
    const struct {
        const char* name;
        const TPixel* polygon;
        int n, x, y;
        bool inside;
    } cases[] = {
        {"top-left pixel", square, 4, 0, 0, true},
        {"bottom-right pixel", square, 4, 9, 9, true},
        {"right edge", square, 4, 10, 5, false},
        {"bottom edge", square, 4, 5, 10, false},
        {"left of it", square, 4, -1, 5, false},
        {"either orientation", backwards, 4, 5, 5, true},
        {"star centre, wound twice", star, 5, 50, 50, true},
        {"star point", star, 5, 50, 10, true},
        {"between star points", star, 5, 20, 10, false},
        {"zero area", line, 3, 5, 5, false},
        {"fewer than three points", square, 2, 5, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PolygonContains(c.polygon, c.n, c.x, c.y), c.inside) << c.name;
}

// --- The overlay, in device pixels; run at a scale factor of 1 and of 2.

bool HasColorNear(const QImage& image, QPoint at, QColor color, int reach = 1) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.valid(p) && QColor(image.pixel(p)) == color) return true;
        }
    return false;
}

int CountColor(const QImage& image, QColor color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += QColor(image.pixel(x, y)) == color;
    return n;
}

const QColor kYellow(255, 255, 0), kCyan(0, 255, 255), kRed(255, 0, 0), kWhite(255, 255, 255);

TEST_F(PickTest, ScaleFactorClicksAndOverlayLandOnTheirPixels) {
    TD3dView* view = form->D3dView;
    const double ratio = view->PixelRatio();
    // A real click at a widget point lands on the device pixel under it.
    auto clickAt = [&](QPoint devicePixel) {
        const QPoint widget(static_cast<int>(std::ceil(devicePixel.x() / ratio)),
                            static_cast<int>(std::ceil(devicePixel.y() / ratio)));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, widget);
    };
    const QPoint boxEdge = PixelOf(0, 2, -2);  // middle of the box's near top edge
    const QPoint faceEdge = PixelOf(0, 1, 0);     // middle of F's top edge
    const QPoint corner = PixelOf(1, 1, 0);       // vertex 1
    ASSERT_FALSE(HasColorNear(view->PresentedImage(), boxEdge, kYellow));

    clickAt(corner + QPoint(-3, 3));
    ASSERT_EQ(form->ISelBuilder.Get(), layers.Get());
    EXPECT_TRUE(HasColorNear(view->PresentedImage(), boxEdge, kYellow));
    EXPECT_FALSE(HasColorNear(view->PresentedImage(), faceEdge, kCyan));

    clickAt(corner + QPoint(-3, 3));
    ASSERT_EQ(SelectedFaceIndex(), 2u);
    EXPECT_TRUE(HasColorNear(view->PresentedImage(), faceEdge, kCyan));

    clickAt(corner + QPoint(-2, 2));
    ASSERT_EQ(form->SelVertex, 1);
    const QImage marked = view->PresentedImage();
    // A ring of radius 5 around the vertex's pixel, white inside.
    EXPECT_TRUE(HasColorNear(marked, corner + QPoint(-5, 0), kRed));
    EXPECT_TRUE(HasColorNear(marked, corner + QPoint(0, -5), kRed));
    EXPECT_EQ(QColor(marked.pixel(corner + QPoint(-2, -2))), kWhite);

    // Clicking empty space takes the whole overlay off without a render.
    const std::uint64_t renders = view->RenderCount();
    clickAt(QPoint(2, 2));
    ASSERT_FALSE(form->ISelBuilder);
    EXPECT_EQ(view->RenderCount(), renders);
    const QImage cleared = view->PresentedImage();
    EXPECT_EQ(CountColor(cleared, kYellow) + CountColor(cleared, kCyan) + CountColor(cleared, kRed), 0);
}

TEST_F(PickTest, OverlayFollowsEditsOfTheSelectedMeshAndOfTheFramesBelow) {
    TDesignForm& f = *form;
    f.ISelFrame = holder;
    f.SetSelBuilder(layers.Get());
    f.D3dView->Redraw();
    const QPoint oldEdge = PixelOf(0, 2, -2), newEdge = PixelOf(0, 2.4f, -2.4f);
    ASSERT_TRUE(HasColorNear(f.D3dView->PresentedImage(), oldEdge, kYellow));
    layers->Scale(1.2f, 1.2f, 1.2f);
    f.D3dView->Redraw();
    EXPECT_TRUE(HasColorNear(f.D3dView->PresentedImage(), newEdge, kYellow));
    EXPECT_FALSE(HasColorNear(f.D3dView->PresentedImage(), oldEdge, kYellow));

    // The frame's axes measure what lies below it, through child frames.
    RefPtr<IDirect3DRMFrame> inner = NewFrame(holder.Get(), "Inner");
    inner->AddVisual(layers.Get());
    holder->DeleteVisual(layers.Get());
    f.SetSelBuilder(nullptr);
    f.D3dView->Redraw();
    const int before = CountColor(f.D3dView->PresentedImage(), kRed);
    inner->AddScale(D3DRMCOMBINE_BEFORE, 0.5f, 0.5f, 0.5f);
    f.D3dView->Redraw();
    EXPECT_LT(CountColor(f.D3dView->PresentedImage(), kRed), before * 3 / 4);
}

// The length in pixels of the red x axis of an empty frame at world depth z,
// placed under `parent`, which carries its own transform.
int AxisLength(TDesignForm& f, IDirect3DRMFrame* parent, float localZ) {
    RefPtr<IDirect3DRMFrame> marker;
    f.IRM->CreateFrame(parent, marker.Put());
    marker->SetPosition(parent, 0, 0, localZ);
    f.ISelFrame = marker;
    f.ISelBuilder = nullptr;
    f.D3dView->Redraw();
    const int n = CountColor(f.D3dView->PresentedImage(), kRed);
    f.ISelFrame = nullptr;
    parent->DeleteChild(marker.Get());
    return n;
}

TEST_F(PickTest, AxesOfAnEmptyFrameKeepTheirSizeAtAnyDepthAndInAnOpenedScene) {
    TDesignForm& f = *form;
    holder->DeleteVisual(layers.Get());
    const int near = AxisLength(f, f.IScene.Get(), 20);
    EXPECT_GT(near, 5);
    EXPECT_NEAR(AxisLength(f, f.IScene.Get(), 200), near, 1);

    // Open Scene makes the file's single top frame the scene frame, here
    // with a transform of its own: the empty frame at its origin is 40
    // units in front of the camera, not at the camera.
    WriteFile("moved.x", R"(xof 0302txt 0064
Frame Top {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,40,1;; }
  Frame Marker { }
}
)");
    f.OpenScene(Path("moved.x").toStdString());
    ASSERT_EQ(ObjectName(f.IScene.Get()), "Top");
    IDirect3DRMFrame* camera = f.D3dView->ICamera.Get();
    camera->SetPosition(f.D3dView->IRoot.Get(), 0, 0, 0);
    camera->SetOrientation(f.D3dView->IRoot.Get(), 0, 0, 1, 0, 1, 0);
    TTreeNode* marker = NodeNamed("Marker");
    ASSERT_NE(marker, nullptr);
    f.Tree->setCurrentItem(marker);
    ASSERT_EQ(f.ISelFrame.Get(), marker->Data());
    f.D3dView->Redraw();
    EXPECT_NEAR(CountColor(f.D3dView->PresentedImage(), kRed), near, 1);
}

}  // namespace
