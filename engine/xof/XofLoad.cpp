// The engine's load and save calls, on top of the reader, materializer and
// writer.
#include "engine/xof/XofLoad.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/Frame.h"
#include "engine/MeshBuilder.h"
#include "engine/XofError.h"
#include "engine/xof/Materializer.h"
#include "engine/xof/Writer.h"

namespace {
thread_local std::string tLastError;
thread_local std::vector<std::string> tLastWarnings;
}  // namespace

const std::string& LastXofError() { return tLastError; }
const std::vector<std::string>& LastXofWarnings() { return tLastWarnings; }

namespace xof {

void ReadSource(const void* source, D3DRMLOADOPTIONS options, XofDocument& doc, std::string* folder) {
    if (!source) Fail(D3DRMERR_BADVALUE, "no source given");
    if (options & D3DRMLOAD_FROMMEMORY) {
        const auto* memory = static_cast<const D3DRMLOADMEMORY*>(source);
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

HRESULT Guarded(const std::function<void()>& work, const std::vector<std::string>* warnings) {
    tLastError.clear();
    tLastWarnings.clear();
    try {
        work();
        if (warnings) tLastWarnings = *warnings;
        return D3DRM_OK;
    } catch (const XofFailure& failure) {
        tLastError = failure.message;
        if (warnings) tLastWarnings = *warnings;
        return failure.result;
    } catch (const std::bad_alloc&) {
        tLastError = "out of memory";
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        tLastError = "out of memory";
        return E_OUTOFMEMORY;
    }
}

namespace {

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
            for (const xof::XofFrame& f : doc.frames)
                for (const xof::XofChild& c : f.children)
                    if (c.kind == xof::XofChild::Reference) referenced.push_back(doc.references[c.index]);
            auto isReferenced = [&](const std::string& name) {
                return !name.empty() && std::find(referenced.begin(), referenced.end(), name) != referenced.end();
            };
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
                    auto mesh = make.Mesh(item.index);
                    if (!isReferenced(*name)) visuals.emplace_back(mesh);
                } else if (auto mesh = make.MeshByName(*name)) {
                    visuals.emplace_back(mesh);
                }
            }
            if ((options & (D3DRMLOAD_BYNAME | D3DRMLOAD_BYPOSITION)) && objectId && frames.empty() && visuals.empty())
                xof::Fail(D3DRMERR_NOTFOUND, "the file holds no such top-level object");
            for (auto& f : frames)
                if (FAILED(AddChild(f.Get()))) xof::Fail(D3DRMERR_BADVALUE, "cannot add a loaded frame");
            for (auto& v : visuals)
                if (FAILED(AddVisual(v.Get()))) xof::Fail(D3DRMERR_BADVALUE, "cannot add a loaded mesh");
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
            std::size_t pick = doc.meshes.size();
            for (std::size_t i = 0; i < doc.meshes.size() && pick == doc.meshes.size(); ++i)
                if (xof::Selected(doc.meshes[i].name, i, objectId, options)) pick = i;
            if (pick == doc.meshes.size()) xof::Fail(D3DRMERR_NOTFOUND, "the file holds no mesh");
            xof::Materializer make(doc, request);
            MeshData data;
            make.FillMeshData(static_cast<std::uint32_t>(pick), data);
            MutableData() = std::move(data);
            Changed();
        },
        &doc.warnings);
}

HRESULT IDirect3DRMMeshBuilder::Save(const char* fileName, D3DRMXOFFORMAT format, D3DRMSAVEOPTIONS options) {
    return xof::Guarded([&] {
        if (!fileName || !*fileName) xof::Fail(D3DRMERR_BADVALUE, "no file name given");
        xof::WriteMeshFile(fileName, Data(), Name(), format, options);
    });
}
