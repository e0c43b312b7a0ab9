// The engine's load and save calls, on top of the reader, materializer and
// writer.
#include "engine/xof/XofLoad.h"

#include <algorithm>

#include "engine/Frame.h"
#include "engine/MeshBuilder.h"
#include "engine/XofError.h"
#include "engine/xof/Attachment.h"
#include "engine/xof/Materializer.h"
#include "engine/xof/Writer.h"

namespace {
// Each thread keeps the error and warnings of its last call, which LastXofError and
// LastXofWarnings read back.
thread_local std::string tLastError;
thread_local std::vector<std::string> tLastWarnings;
}  // namespace

const std::string& LastXofError() { return tLastError; }
const std::vector<std::string>& LastXofWarnings() { return tLastWarnings; }

namespace xof {

// With D3DRMLOAD_FROMMEMORY the source is a D3DRMLOADMEMORY; otherwise it is a char path. folder
// receives the path up to and including its last '/', or "." when there is none. Example:
// "models/ship.x" gives "models/".
void ReadSource(const void* source, D3DRMLOADOPTIONS options, XofDocument& doc, std::string* folder) {
    if (!source) Fail(D3DRMERR_BADVALUE, "no source given");
    if (options & D3DRMLOAD_FROMMEMORY) {
        const auto* memory = static_cast<const D3DRMLOADMEMORY*>(source);
        // A null pointer is accepted only with a size of 0.
        if (!memory->lpMemory && memory->dSize > 0) Fail(D3DRMERR_BADVALUE, "no memory given");
        ReadXofMemory(memory->lpMemory, memory->dSize, doc);
        return;
    }
    if (options & (D3DRMLOAD_FROMRESOURCE | D3DRMLOAD_FROMSTREAM | D3DRMLOAD_FROMURL))
        Fail(D3DRMERR_BADVALUE, "only files and memory can be loaded");
    const std::string path = static_cast<const char*>(source);
    if (folder) {
        std::size_t slash = path.find_last_of('/');
        *folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    }
    ReadXofFile(path, doc);
}

namespace detail {

void ClearLastMessages() noexcept {
    tLastError.clear();
    tLastWarnings.clear();
}

// With null warnings the stored warnings stay as they are.
void KeepWarnings(const std::vector<std::string>* warnings) noexcept {
    if (!warnings) return;
    try {
        tLastWarnings = *warnings;
    } catch (...) {
        tLastWarnings.clear();  // no memory for a copy: the call still stands
    }
}

// The message is swapped in rather than copied, so storing it needs no allocation.
HRESULT KeepFailure(XofFailure& failure, const std::vector<std::string>* warnings) noexcept {
    tLastError.swap(failure.message);
    KeepWarnings(warnings);
    return failure.result;
}

HRESULT KeepOutOfMemory() noexcept {
    tLastError = "out of memory";  // fits the string's own buffer
    return E_OUTOFMEMORY;
}

// If building the message throws, the error is left empty and E_FAIL is still returned.
HRESULT KeepUnexpected(const char* what) noexcept {
    try {
        tLastError = std::string("unexpected error: ") + (what ? what : "unknown exception");
    } catch (...) {
        tLastError.clear();
    }
    return E_FAIL;
}

}  // namespace detail

namespace {

// With BYNAME, objectId is a C string compared with the name. With BYPOSITION, it points to a
// DWORD compared with the position. BYNAME is checked first. With neither option, or with a null
// objectId, every item is selected.
bool Selected(const std::string& name, std::size_t position, const void* objectId, D3DRMLOADOPTIONS options) {
    if ((options & D3DRMLOAD_BYNAME) && objectId) return name == static_cast<const char*>(objectId);
    if ((options & D3DRMLOAD_BYPOSITION) && objectId) return position == *static_cast<const DWORD*>(objectId);
    return true;
}

}  // namespace
}  // namespace xof

HRESULT IDirect3DRMFrame::Load(const void* source, const void* objectId, D3DRMLOADOPTIONS options,
                               D3DRMLOADTEXTURECALLBACK callback, void* arg) {
    xof::XofDocument doc;
    return xof::Guarded(
        [&] {
            xof::LoadRequest request{options, callback, arg, {}};
            xof::ReadSource(source, options, doc, (options & D3DRMLOAD_FROMMEMORY) ? nullptr : &request.folder);
            xof::Materializer make(doc, request);
            // Build everything first; attach only when all of it stands.
            std::vector<RefPtr<IDirect3DRMFrame>> frames;
            std::vector<RefPtr<IDirect3DRMVisual>> visuals;
            // A top-level mesh that frames of the file refer to by name is a
            // shared definition (as scene files write them), placed where it
            // is referred to rather than once more at the top.
            std::vector<std::string> referenced;
            // References from every frame are gathered before the top-level walk.
            for (const xof::XofFrame& f : doc.frames)
                for (const xof::XofChild& c : f.children)
                    if (c.kind == xof::XofChild::Reference) referenced.push_back(doc.references[c.index]);
            // An unnamed mesh is never treated as referenced.
            auto isReferenced = [&](const std::string& name) {
                return !name.empty() && std::find(referenced.begin(), referenced.end(), name) != referenced.end();
            };
            // position counts every top-level item, selected or not. So with BYPOSITION, the DWORD
            // is an index into doc.top, not into the meshes alone.
            std::size_t position = 0;
            for (const xof::XofChild& item : doc.top) {
                const std::string* name = nullptr;
                switch (item.kind) {
                    case xof::XofChild::Frame: name = &doc.frames[item.index].name; break;
                    case xof::XofChild::Mesh: name = &doc.meshes[item.index].name; break;
                    case xof::XofChild::Reference: name = &doc.references[item.index]; break;
                }
                if (!xof::Selected(*name, position++, objectId, options)) continue;
                if (item.kind == xof::XofChild::Frame) {
                    frames.push_back(make.Frame(item.index));
                } else if (item.kind == xof::XofChild::Mesh) {
                    // The mesh is built even when it is a shared definition; only attaching it at
                    // the top is skipped.
                    auto mesh = make.Mesh(item.index);
                    if (!isReferenced(*name)) visuals.emplace_back(mesh);
                } else if (auto mesh = make.MeshByName(*name)) {
                    visuals.emplace_back(mesh);
                }
            }
            // Finding nothing fails only when a selector and an objectId were given. Otherwise a
            // file with nothing to attach loads as nothing.
            if ((options & (D3DRMLOAD_BYNAME | D3DRMLOAD_BYPOSITION)) && objectId && frames.empty() && visuals.empty())
                xof::Fail(D3DRMERR_NOTFOUND, "the file holds no such top-level object");
            // Children and visuals are handed to Attachment only after all of them were built,
            // with Commit last.
            xof::Attachment attach(this);
            for (auto& f : frames) attach.AddChild(f.Get());
            for (auto& v : visuals) attach.AddVisual(v.Get());
            attach.Commit();
        },
        &doc.warnings);
}

HRESULT IDirect3DRMMeshBuilder::Load(const void* source, const void* objectId, D3DRMLOADOPTIONS options,
                                     D3DRMLOADTEXTURECALLBACK callback, void* arg) {
    xof::XofDocument doc;
    return xof::Guarded(
        [&] {
            xof::LoadRequest request{options, callback, arg, {}};
            xof::ReadSource(source, options, doc, (options & D3DRMLOAD_FROMMEMORY) ? nullptr : &request.folder);
            // pick starts one past the end and becomes the first selected mesh, which ends the
            // loop. Without a selector this is mesh 0.
            std::size_t pick = doc.meshes.size();
            for (std::size_t i = 0; i < doc.meshes.size() && pick == doc.meshes.size(); ++i)
                if (xof::Selected(doc.meshes[i].name, i, objectId, options)) pick = i;
            if (pick == doc.meshes.size()) xof::Fail(D3DRMERR_NOTFOUND, "the file holds no mesh");
            xof::Materializer make(doc, request);
            MeshData data;
            make.FillMeshData(static_cast<std::uint32_t>(pick), data);
            // The builder's data is replaced only after FillMeshData has returned, and Changed
            // follows the replacement.
            MutableData() = std::move(data);
            Changed();
        },
        &doc.warnings);
}

HRESULT IDirect3DRMMeshBuilder::Save(const char* fileName, D3DRMXOFFORMAT format, D3DRMSAVEOPTIONS options) {
    return xof::Guarded([&] {
        // A null or empty name fails before any file is opened.
        if (!fileName || !*fileName) xof::Fail(D3DRMERR_BADVALUE, "no file name given");
        xof::WriteMeshFile(fileName, Data(), Name(), format, options);
    });
}
