#pragma once
// The text encoding of the mesh writer: one data object member per line,
// nested objects indented by one space per level and set off by a blank
// line, floats in their shortest exact decimal form.
#include <algorithm>

#include "engine/xof/MeshEmitter.h"
#include "engine/xof/OutputBuffer.h"

namespace xof {

class TextMeshEmitter : public MeshEmitter {
public:
    explicit TextMeshEmitter(OutputBuffer& out) : out_(out) {}

    void Prologue(bool templates) override;
    void Begin(const char* type, const std::string& name) override;
    void End() override;
    void Count(std::uint32_t n) override;
    void Vectors(const float* values, std::size_t n, int dims) override;
    void Faces(const MeshData& mesh, const std::vector<std::uint32_t>& corners, std::uint32_t limit) override;
    void MaterialIndices(std::uint32_t materials, const std::vector<std::uint32_t>& faceMaterial) override;
    void MaterialValues(const float values[11]) override;
    void IndexedColor(std::uint32_t index, const float rgba[4], bool last) override;
    void String(const std::string& text) override;

private:
    void Float(float v);
    void UInt(std::uint32_t v);
    void Text(const char* s) { out_.Put(s); }
    void Text(const std::string& s) { out_.Put(s); }
    void Indent() { out_.Put(kSpaces, std::min<std::size_t>(static_cast<std::size_t>(depth_), sizeof kSpaces - 1)); }
    // "v;" for each value, then ";" and the line's end.
    void Group(const float* values, int n);

    static constexpr char kSpaces[] = "                                ";
    OutputBuffer& out_;
    int depth_ = 0;
};

}  // namespace xof
