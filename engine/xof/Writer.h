#pragma once
// The X-file writer of mesh builders: one mesh, in text or binary, with the
// data the save options select. The text form starts with
// "xof 0302txt 0064", then the templates (D3DRMXOFSAVE_TEMPLATES only), then
// "Header {1; 0; 1;}" and the mesh as the last data object, so that nothing
// before the mesh's own first line holds "Mesh " outside a template.
#include <string>

#include "engine/MeshData.h"
#include "engine/XofSink.h"
#include "engine/Types.h"

namespace xof {

// Raise XofFailure: D3DRMERR_BADVALUE for a format it does not write,
// D3DRMERR_BADFILE when the file cannot be written (see ReplacingFile: the
// old file at `path` is then left as it was).
void WriteMeshFile(const std::string& path, const MeshData& data, const std::string& name,
                   D3DRMXOFFORMAT format, D3DRMSAVEOPTIONS options);
std::string WriteMeshString(const MeshData& data, const std::string& name, D3DRMXOFFORMAT format,
                            D3DRMSAVEOPTIONS options);
// Appends the text of the Mesh data object alone (what the text file holds
// after its Header object) to out, every line ended by "\r\n" when crlf,
// else by "\n". Raises XofFailure as the others; out may then hold part of
// the mesh.
void AppendMeshText(std::string& out, const MeshData& data, const std::string& name, D3DRMSAVEOPTIONS options,
                    bool crlf);
// The same text handed to sink in pieces; raises XofFailure
// (D3DRMERR_BADFILE) when the sink refuses one.
void WriteMeshText(XofSink& sink, const MeshData& data, const std::string& name, D3DRMSAVEOPTIONS options,
                   bool crlf);

}  // namespace xof
