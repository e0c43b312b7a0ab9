#include "xfile/SceneTextWriter.h"

#include "engine/XofError.h"
#include "scene/Clear.h"
#include "scene/Wraps.h"
#include "xfile/SceneWriterRecords.h"

namespace {

constexpr const char* kEol = "\r\n";

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

// Small pieces gathered before they go on to a sink: big enough that the
// sink is called rarely.
constexpr std::size_t kPassSize = 1u << 20;

TSceneTextWriter::TSceneTextWriter(D3DRMSAVEOPTIONS options, TSaveReport* report, XofSink* sink)
    : options_(options), report_(report), sink_(sink) {}

HRESULT TSceneTextWriter::Write(IDirect3DRMFrame* frame, bool withExtensions, std::string* out) {
    out_ = out;
    out_->clear();
    out_->append("xof 0302txt 0064").append(kEol);
    if (options_ & D3DRMXOFSAVE_TEMPLATES) {
        AppendStandardTemplates(*out_);
        if (withExtensions) {
            out_->append("#Templates for Quorrel").append(kEol);
            AppendExtensionTemplates(*out_);
        }
    }
    out_->append("Header {1; 0; 1;}").append(kEol);
    WriteMeshes(frame);
    WriteFrame(frame);
    if (withExtensions) {
        out_->append("#Additional data for Quorrel:").append(kEol);
        WriteLights(frame);
        WriteWraps(frame);
    }
    Pass();
    return result_;
}

// Every named mesh builder of the hierarchy, depth first, a frame's visuals
// before its children's. A failure ends the pass for its frame's subtree.
void TSceneTextWriter::WriteMeshes(IDirect3DRMFrame* frame) {
    for (const auto& visual : frame->Visuals()) {
        auto* builder = dynamic_cast<IDirect3DRMMeshBuilder*>(visual.Get());
        if (!builder || builder->Name().empty()) continue;
        writeReferences_ = false;
        if (FAILED(WriteMesh(builder))) return;
    }
    for (const auto& child : frame->Children()) WriteMeshes(child.Get());
}

// A builder without faces is not written. A named builder already in the
// file is written as the reference line "{name}" in frame blocks and as
// nothing in the mesh pass; any other builder is written in full.
HRESULT TSceneTextWriter::WriteMesh(IDirect3DRMMeshBuilder* builder) {
    if (builder->GetFaceCount() == 0) return D3DRM_OK;
    const std::string& name = builderNames_.NameOf(builder);
    if (!name.empty() && written_.count(builder)) {
        if (writeReferences_) out_->append("{").append(name).append("}").append(kEol);
        return D3DRM_OK;
    }
    // Straight into the file's text or its sink, with the file's line ends:
    // a large mesh is written once and never copied.
    HRESULT hr;
    if (sink_) {
        Pass();
        hr = builder->WriteMeshText(sink_, options_, name.c_str(), true);
    } else {
        hr = builder->AppendMeshText(out_, options_, name.c_str(), true);
    }
    if (FAILED(hr)) return Fail(hr, "Cannot write the mesh builder " + Quoted(name) + ": " + LastXofError());
    out_->append(kEol);
    if (!name.empty()) written_.insert(builder);
    return result_;
}

// "Frame name {", the transform, the mesh builders among the visuals (other
// visuals are not saved), the child frames, "}". A failure ends the block
// where it happened (the caller's block goes on).
HRESULT TSceneTextWriter::WriteFrame(IDirect3DRMFrame* frame) {
    if (out_->size() >= kPassSize) Pass();
    const std::string& name = frameNames_.NameOf(frame);
    out_->append("Frame ").append(name).append(" {").append(kEol);
    D3DRMMATRIX4D matrix;
    HRESULT hr = frame->GetTransform(matrix);
    if (FAILED(hr)) return Fail(hr, "Cannot read the transform of the frame " + Quoted(name));
    AppendTransformBlock(*out_, matrix);
    for (const auto& visual : frame->Visuals()) {
        if (auto* builder = dynamic_cast<IDirect3DRMMeshBuilder*>(visual.Get())) {
            writeReferences_ = true;
            hr = WriteMesh(builder);
            if (FAILED(hr)) return hr;
        } else {
            LeftOut("the " + ObjectClassName(visual.Get()) + " " + Quoted(visual->Name()) + " shown by the frame " +
                    Quoted(frame->Name()) + " (only mesh builders are saved as visuals)");
        }
    }
    for (const auto& child : frame->Children()) WriteFrame(child.Get());
    out_->append("}").append(kEol);
    return D3DRM_OK;
}

void TSceneTextWriter::WriteLights(IDirect3DRMFrame* frame) {
    const std::string* frameName = frameNames_.Find(frame);
    for (const auto& light : frame->Lights()) {
        if (!frameName) {
            LeftOut("the light " + Quoted(light->Name()) + " (its frame has no name)");
            continue;
        }
        std::string enableName;
        if (IDirect3DRMFrame* enable = light->EnableFrame()) {
            enableName = FrameReference(enable);
            if (enableName.empty())
                LeftOut("the enable frame of the light " + Quoted(light->Name()) + " (it has no name)");
        }
        AppendLightRecord(*out_, XofSafeName(light->Name()), *frameName, enableName, *light);
    }
    for (const auto& child : frame->Children()) WriteLights(child.Get());
}

// One record per frame that shows a wrapped builder written to the file.
void TSceneTextWriter::WriteWraps(IDirect3DRMFrame* frame) {
    for (const auto& visual : frame->Visuals()) {
        if (!IsBuilder(visual.Get())) continue;
        TAppData* app = GetTAppData(visual.Get());
        if (!app || !app->Wrap) continue;
        auto* builder = static_cast<IDirect3DRMMeshBuilder*>(visual.Get());
        const std::string* name = builderNames_.Find(builder);
        if (!name || !written_.count(builder)) {
            LeftOut("the wrap of an unnamed or empty mesh builder of the frame " + Quoted(frame->Name()));
            continue;
        }
        const TWrap& wrap = *app->Wrap;
        AppendWrapRecord(*out_, *name, wrap.IFrameRef ? FrameReference(wrap.IFrameRef) : std::string(), wrap);
    }
    for (const auto& child : frame->Children()) WriteWraps(child.Get());
}

// Frames of the saved hierarchy by their name in the file; other frames by
// their own name, which a reader may find among the objects it has.
std::string TSceneTextWriter::FrameReference(IDirect3DRMFrame* frame) {
    if (const std::string* name = frameNames_.Find(frame)) return *name;
    return XofSafeName(frame->Name());
}

void TSceneTextWriter::Pass() {
    if (!sink_ || out_->empty()) return;
    if (!sink_->Write(out_->data(), out_->size())) Fail(D3DRMERR_BADFILE, "The file could not be written");
    out_->clear();
}

HRESULT TSceneTextWriter::Fail(HRESULT hr, const std::string& message) {
    if (SUCCEEDED(result_)) {
        result_ = hr;
        if (report_) report_->message = message;
    }
    return hr;
}

void TSceneTextWriter::LeftOut(const std::string& what) {
    if (report_) report_->leftOut.push_back(what);
}
