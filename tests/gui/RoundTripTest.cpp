// Save Scene then Open Scene gives back the scene that was saved: the frame
// tree with its transforms, the mesh builders (geometry, normals, texture
// coordinates, face colours, materials and textures, sharing), the lights
// and the texture wraps. Both hierarchies are written out as text by one
// describer and the texts compared, for the sample, for files of other
// exporters and for a scene built with the editing commands.
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <set>

#include "FormFixture.h"
#include "forms/FrmSave.h"
#include "scene/Wraps.h"
#include "engine/XofNames.h"

namespace {

// Transforms, light and wrap values are kept to six significant digits;
// mesh values are written exactly.
std::string Kept(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v == 0 ? 0.0 : v);
    return text;
}

std::string Exact(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v == 0 ? 0.0 : static_cast<double>(v));
    return text;
}

std::string Hex(D3DCOLOR c) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(c));
    return text;
}

// The hierarchy below a frame as text, names as the writer gives them in a
// file: frames and builders unique per kind in the order the writer meets
// them (depth first, a frame's visuals before its children), lights made
// safe only. Other visuals than builders are not saved and not described.
class SceneText {
public:
    static std::string Of(IDirect3DRMFrame* frame) {
        SceneText s;
        s.NameFrames(frame);  // enable and reference frames may come later
        s.Frame(frame, 0);
        return s.out_;
    }

private:
    void Line(int depth, const std::string& text) { out_ += std::string(depth * 2, ' ') + text + "\n"; }

    void NameFrames(IDirect3DRMFrame* frame) {
        frames_.NameOf(frame);
        for (const auto& child : frame->Children()) NameFrames(child.Get());
    }

    void Frame(IDirect3DRMFrame* frame, int depth) {
        D3DRMMATRIX4D m;
        frame->GetTransform(m);
        std::string text = "frame " + frames_.NameOf(frame) + " [";
        for (int i = 0; i < 16; ++i) text += (i ? " " : "") + Kept(m[i / 4][i % 4]);
        Line(depth, text + "]");
        for (const auto& light : frame->Lights()) Light(light.Get(), depth + 1);
        for (const auto& visual : frame->Visuals())
            if (auto* builder = dynamic_cast<IDirect3DRMMeshBuilder*>(visual.Get()))
                if (builder->GetFaceCount() > 0) Builder(builder, depth + 1);
        for (const auto& child : frame->Children()) Frame(child.Get(), depth + 1);
    }

    void Light(IDirect3DRMLight* light, int depth) {
        RefPtr<IDirect3DRMFrame> enable;
        light->GetEnableFrame(enable.Put());
        const std::string* enableName = enable ? frames_.Find(enable.Get()) : nullptr;
        Line(depth, "light " + XofSafeName(light->Name()) + " type " + std::to_string(light->GetType()) +
                        " colour " + Hex(light->GetColor() & 0xffffff) + " attenuation " +
                        Kept(light->GetConstantAttenuation()) + " " + Kept(light->GetLinearAttenuation()) + " " +
                        Kept(light->GetQuadraticAttenuation()) + " range " + Kept(light->GetRange()) +
                        " umbra " + Kept(light->GetUmbra()) + " penumbra " + Kept(light->GetPenumbra()) +
                        " enable " + (enable ? (enableName ? *enableName : "?" + enable->Name()) : "-"));
    }

    void Builder(IDirect3DRMMeshBuilder* builder, int depth) {
        const std::string name = builders_.NameOf(builder);
        if (!name.empty() && !described_.insert(builder).second) {
            Line(depth, "builder {" + name + "}");
            return;
        }
        Line(depth, "builder " + name);
        ++depth;
        DWORD vertexCount = 0, normalCount = 0, faceDataSize = 0;
        builder->GetVertices(&vertexCount, nullptr, &normalCount, nullptr, &faceDataSize, nullptr);
        std::vector<D3DVECTOR> vertices(vertexCount), normals(normalCount);
        std::vector<DWORD> faceData(faceDataSize);
        builder->GetVertices(&vertexCount, vertices.data(), &normalCount, normals.data(), &faceDataSize,
                             faceData.data());
        for (DWORD i = 0; i < vertexCount; ++i) {
            D3DVALUE u = 0, v = 0;
            builder->GetTextureCoordinates(i, &u, &v);
            const D3DVECTOR& p = vertices[i];
            Line(depth, "v " + Exact(p.x) + " " + Exact(p.y) + " " + Exact(p.z) + " uv " + Exact(u) + " " +
                            Exact(v) + " colour " + Hex(builder->GetVertexColor(i)));
        }
        for (const D3DVECTOR& n : normals) Line(depth, "n " + Exact(n.x) + " " + Exact(n.y) + " " + Exact(n.z));
        std::string corners;
        for (DWORD i = 0; i < faceData.size() && faceData[i] != 0;) {
            const DWORD count = faceData[i++];
            corners += "f";
            for (DWORD c = 0; c < count; ++c, i += 2)
                corners += " " + std::to_string(faceData[i]) + "/" +
                           (faceData[i + 1] == 0xFFFFFFFF ? "-" : std::to_string(faceData[i + 1]));
            corners += "\n";
        }
        out_ += corners;
        const int faces = builder->GetFaceCount();
        for (int i = 0; i < faces; ++i) Face(builder, i, depth);
        if (TAppData* app = GetTAppData(builder); app && app->Wrap) Wrap(*app->Wrap, depth);
    }

    void Face(IDirect3DRMMeshBuilder* builder, int index, int depth) {
        RefPtr<IDirect3DRMFace> face;
        builder->GetFace(index, face.Put());
        std::string text = "face " + std::to_string(index) + " colour " + Hex(face->GetColor());
        // A face without a material is written with a material of no
        // power, specular or emissive colour, and read back with it.
        RefPtr<IDirect3DRMMaterial> material;
        face->GetMaterial(material.Put());
        D3DVALUE power = 0, sr = 0, sg = 0, sb = 0, er = 0, eg = 0, eb = 0;
        if (material) {
            power = material->GetPower();
            material->GetSpecular(&sr, &sg, &sb);
            material->GetEmissive(&er, &eg, &eb);
        }
        text += " power " + Exact(power) + " specular " + Exact(sr) + " " + Exact(sg) + " " + Exact(sb) +
                " emissive " + Exact(er) + " " + Exact(eg) + " " + Exact(eb);
        RefPtr<IDirect3DRMTexture> texture;
        face->GetTexture(texture.Put());
        if (texture) text += " texture " + texture->Name();
        Line(depth, text);
    }

    void Wrap(const TWrap& w, int depth) {
        const std::string* ref = w.IFrameRef ? frames_.Find(w.IFrameRef) : nullptr;
        std::string text = "wrap " + std::to_string(w.type) + " ref " + (w.IFrameRef ? (ref ? *ref : "?") : "-");
        for (float v : {w.ox, w.oy, w.oz, w.dx, w.dy, w.dz, w.ux, w.uy, w.uz, w.ou, w.ov, w.su, w.sv})
            text += " " + Kept(v);
        Line(depth, text);
    }

    XofNameTable frames_, builders_;
    std::set<IDirect3DRMMeshBuilder*> described_;
    std::string out_;
};

}  // namespace

class RoundTripTest : public FormTest {
protected:
    void OpenScene(const std::string& path) {
        ui.fileAnswers = {path};
        ui.messageAnswers = {TMsgResult::No};  // a modified scene is not saved first
        form->cmdOpenSceneClick();
    }
    // Save Scene As to name with the options dialog confirmed.
    void SaveSceneAs(const QString& name) {
        ui.fileAnswers = {Path(name).toStdString()};
        QTimer::singleShot(0, form->SaveForm, [this] {
            if (form->SaveForm->isVisible()) form->SaveForm->btnOkClick();
        });
        TDesignForm::RunCommand([this] { form->cmdSaveSceneAsClick(); });
    }
    // Textures travel with a saved scene: the sample's go to the "Textures"
    // folder beside the files saved here, where loads look for them.
    void CopySampleTextures() {
        const QDir from(QUORREL_SOURCE_DIR "/samples/Textures");
        ASSERT_TRUE(QDir(Path("")).mkpath("Textures"));
        for (const QString& name : from.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(from.filePath(name), Path("Textures/" + name)));
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& q : ui.AskedOf(ScriptedUi::Kind::Message)) out.push_back(q.text);
        return out;
    }
    // Saves the current scene, opens what was written and compares.
    void ExpectSameAfterSaveAndOpen(const QString& name) {
        const std::string before = SceneText::Of(form->IScene.Get());
        ui.asked.clear();
        SaveSceneAs(name);
        EXPECT_TRUE(Messages().empty()) << Messages()[0];
        ASSERT_EQ(form->windowTitle(), "Quorrel - " + name);
        OpenScene(Path(name).toStdString());
        EXPECT_TRUE(Messages().empty()) << Messages()[0];
        EXPECT_EQ(SceneText::Of(form->IScene.Get()), before);
    }
};

TEST_F(RoundTripTest, FilesOfThisAndOtherExportersKeepTheirScene) {
    // Each file with a part of its description that must be there, so that
    // a load losing it on both sides does not pass.
    const struct {
        const char* file;
        const char* shows;
    } kFiles[] = {
        {"samples/Default.x", "wrap 1 ref - 0 0 0 0 0 1 0 1 0 0 0 2 0.8"},
        {"tests/xfile/data/scene.x", "range 1.23457e+06 umbra 0.4 penumbra 0.7 enable XsScene"},
        {"tests/xfile/data/collisions.x", "light Box type 1 colour 00ffffff attenuation 1 0 0 range 10"},
        {"tests/xfile/data/plain.x", "builder XpMesh"},
        {"tests/engine/xof/data/nested_frames.x", "frame C"},
        {"tests/engine/xof/data/dialects.x", "builder BodyMesh"},
        {"tests/engine/xof/data/crlf_comments.x", "builder Box"},
        {"tests/engine/xof/data/binary_grid.x", "texture brick.bmp"},
        {"tests/engine/xof/data/binary64_frame.x", "frame Holder [1 0 0 0 0 1 0 0 0 0 1 0 0.5 -2 8 1]"},
        {"tests/engine/xof/data/bzip_grid.x", "builder Grid"},
        {"tests/engine/xof/data/tzip_blocks.x", "colour 80ffffff power 1 specular 1 1 1"},
    };
    MakeForm();
    CopySampleTextures();
    for (const auto& c : kFiles) {
        SCOPED_TRACE(c.file);
        ui.asked.clear();
        OpenScene(std::string(QUORREL_SOURCE_DIR "/") + c.file);
        ASSERT_TRUE(Messages().empty()) << Messages()[0];
        const std::string opened = SceneText::Of(form->IScene.Get());
        EXPECT_NE(opened.find(c.shows), std::string::npos) << opened;
        ExpectSameAfterSaveAndOpen("saved.x");
    }
}

// New Frame, New Light, Open Mesh, Copy / Paste as copy and as reference,
// Cut / Paste, with values that differ from the defaults set on what they
// made (a transform, the light's attributes and enable frame, a wrap).
TEST_F(RoundTripTest, SceneBuiltByEditingCommandsKeepsItsScene) {
    MakeForm();
    CopySampleTextures();
    auto select = [&](const QString& caption) {
        TTreeNode* node = NodeNamed(caption);
        ASSERT_NE(node, nullptr) << caption.toStdString();
        form->Tree->setCurrentItem(node);
    };
    select("The_Scene");
    form->cmdNewFrame->trigger();
    auto* frame = static_cast<IDirect3DRMFrame*>(form->Tree->Selected()->Data());
    frame->SetPosition(nullptr, 1.5f, -2, 3.25f);
    frame->SetOrientation(nullptr, 0.3f, 0.2f, 1, 0, 1, 0.1f);
    ui.fileAnswers = {QUORREL_SOURCE_DIR "/samples/Default.x"};  // its first mesh, textured
    form->cmdOpenMeshClick();
    ASSERT_TRUE(Messages().empty()) << Messages()[0];
    auto* mesh = static_cast<IDirect3DRMMeshBuilder*>(form->Tree->Selected()->Data());
    TWrap values;
    values.type = D3DRMWRAP_CYLINDER;
    values.ox = 0.5f;
    values.su = 2;
    values.ov = 0.25f;
    values.IObject = mesh;
    auto* app = new TAppData;
    mesh->SetAppData(reinterpret_cast<std::uintptr_t>(app));
    mesh->AddDestroyCallback(AppDataDestroy, nullptr);
    app->Wrap = std::make_unique<TWrap>();
    app->Wrap->TakeValues(values);
    app->Wrap->Apply();

    select("FRAME");
    form->cmdNewSpot->trigger();
    auto* spot = static_cast<IDirect3DRMLight*>(form->Tree->Selected()->Data());
    spot->SetColorRGB(0.2f, 0.6f, 1);
    spot->SetRange(42.5f);
    spot->SetPenumbra(0.75f);
    spot->SetConstantAttenuation(0.5f);
    spot->SetLinearAttenuation(0.125f);
    spot->SetQuadraticAttenuation(0.01f);
    spot->SetEnableFrame(frame);
    select("The_Scene");
    form->cmdNewPoint->trigger();

    // A new frame made a copy of FRAME, a reference to FRAME's mesh in the
    // scene, then the copy cut and pasted into FRAME.
    select("FRAME");
    form->cmdCopy->trigger();
    select("The_Scene");
    form->cmdNewFrame->trigger();
    form->cmdPasteCopy->trigger();
    select("Default");
    form->cmdCopy->trigger();
    select("The_Scene");
    form->cmdPasteRef->trigger();
    select("FRAME_clone");
    form->cmdCut->trigger();
    select("FRAME");
    form->cmdPasteCopy->trigger();
    // A second "FRAME", saved as FRAME_2 so that names stay unique.
    select("The_Scene");
    form->cmdNewFrame->trigger();
    ASSERT_TRUE(Messages().empty()) << Messages()[0];

    const std::string built = SceneText::Of(form->IScene.Get());
    for (const char* kept : {"  frame FRAME_clone", "frame FRAME_2", "builder {Default}", "light SPOT", "light POINT", "wrap 1",
                             "texture brick.bmp"})
        EXPECT_NE(built.find(kept), std::string::npos) << kept << " in\n" << built;
    ExpectSameAfterSaveAndOpen("edited.x");
}
