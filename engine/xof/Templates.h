#pragma once
// The standard templates the writer declares with D3DRMXOFSAVE_TEMPLATES.
#include <cstddef>

namespace xof {

struct TemplateDef {
    const char* name;
    const char* guid;  // without angle brackets
    const char* members[5];
};

extern const TemplateDef kMeshTemplates[];
extern const std::size_t kMeshTemplateCount;

}  // namespace xof
