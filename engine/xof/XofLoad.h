#pragma once
// Reading a document for a load call: where the bytes come from (file or
// memory), and the message and warnings every load or save leaves behind.
#include <functional>
#include <string>

#include "engine/Types.h"
#include "engine/xof/XofDocument.h"

namespace xof {

// Parses the source of a Load call (a file name, or a D3DRMLOADMEMORY* with
// D3DRMLOAD_FROMMEMORY) into doc; `folder` receives the file's folder.
void ReadSource(const void* source, D3DRMLOADOPTIONS options, XofDocument& doc, std::string* folder);

// Runs `work`, turning an XofFailure or an allocation failure into its
// HRESULT and recording the message and the warnings for LastXofError().
HRESULT Guarded(const std::function<void()>& work, const std::vector<std::string>* warnings = nullptr);

}  // namespace xof
