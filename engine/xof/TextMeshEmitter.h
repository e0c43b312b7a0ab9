#pragma once
// The text encoding of the mesh writer: one data object member per line,
// nested objects indented by one space per level and set off by a blank
// line, floats in their shortest exact decimal form. Lines end with "\n",
// or with "\r\n" when the text goes into a file of that convention.
#include <algorithm>
#include <cstring>

#include "engine/xof/MeshEmitter.h"
#include "engine/xof/OutputBuffer.h"

namespace xof {

class TextMeshEmitter : public MeshEmitter {
public:
    explicit TextMeshEmitter(OutputBuffer& out, bool crlf = false) : out_(out), eolSize_(crlf ? 2 : 1) {}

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
    void Eol() { out_.Put(kCrlf + 2 - eolSize_, eolSize_); }
    // s and the line's end, in one reservation (the hot path of large meshes).
    void Line(const char* s) { Line(s, std::strlen(s)); }
    void Line(const std::string& s) { Line(s.data(), s.size()); }
    void Line(const char* s, std::size_t n) {
        char* p = out_.Reserve(n + 2);
        std::memcpy(p, s, n);
        std::memcpy(p + n, kCrlf + 2 - eolSize_, 2);
        out_.Commit(n + eolSize_);
    }
    void Indent() { out_.Put(kSpaces, std::min<std::size_t>(static_cast<std::size_t>(depth_), sizeof kSpaces - 1)); }
    // "v;" for each value, then ";" and the line's end.
    void Group(const float* values, int n);

    static constexpr char kSpaces[] = "                                ";
    static constexpr char kCrlf[] = "\r\n";
    OutputBuffer& out_;
    std::size_t eolSize_;
    int depth_ = 0;
};

}  // namespace xof
