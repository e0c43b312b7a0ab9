#pragma once
// What the mesh writer says, in the terms of the X-file templates; the text
// and binary encodings each put it into bytes. The writer walks a mesh once
// and calls these in file order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/MeshData.h"

namespace xof {

class MeshEmitter {
public:
    virtual ~MeshEmitter() = default;

    // The file header, the standard templates (when asked for) and the
    // Header object.
    virtual void Prologue(bool templates) = 0;
    // Opens a data object of template `type` (unnamed when name is empty);
    // End closes the innermost one.
    virtual void Begin(const char* type, const std::string& name) = 0;
    virtual void End() = 0;
    // A lone DWORD member (an array's count).
    virtual void Count(std::uint32_t n) = 0;
    // An array of n vectors of `dims` floats each; non-finite values go out
    // as 0.
    virtual void Vectors(const float* values, std::size_t n, int dims) = 0;
    // The face count, then per face its corner count and the corners'
    // entries of `corners`; an entry at or past `limit` is written as limit.
    virtual void Faces(const MeshData& mesh, const std::vector<std::uint32_t>& corners, std::uint32_t limit) = 0;
    // The members of MeshMaterialList before its materials: the material
    // count, the face count and each face's material.
    virtual void MaterialIndices(std::uint32_t materials, const std::vector<std::uint32_t>& faceMaterial) = 0;
    // The members of Material: RGBA face colour, power, specular RGB,
    // emissive RGB.
    virtual void MaterialValues(const float values[11]) = 0;
    // One entry of MeshVertexColors (vertex index and RGBA); `last` ends
    // the array.
    virtual void IndexedColor(std::uint32_t index, const float rgba[4], bool last) = 0;
    // A string member.
    virtual void String(const std::string& text) = 0;
};

}  // namespace xof
