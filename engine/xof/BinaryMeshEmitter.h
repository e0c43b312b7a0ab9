/*
 * Declares the binary MeshEmitter. It holds a reference to the OutputBuffer, so that buffer must
 * outlive the emitter. It owns two scratch buffers that every call reuses.
 */
#pragma once
// The binary encoding of the mesh writer: 16-bit tokens, counted integer
// and float lists (32-bit floats), names and strings with their length.
#include <initializer_list>

#include "engine/xof/MeshEmitter.h"
#include "engine/xof/OutputBuffer.h"

namespace xof {

class BinaryMeshEmitter : public MeshEmitter {
public:
    explicit BinaryMeshEmitter(OutputBuffer& out) : out_(out) {}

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
    // Tokens and 32-bit values are copied as two and four bytes in host byte order.
    void Token(std::uint16_t t) { Raw(&t, 2); }
    void Raw(const void* p, std::size_t n) { out_.Put(static_cast<const char*>(p), n); }
    void U32(std::uint32_t v) { Raw(&v, 4); }
    void Name(const std::string& s);
    void Guid(const char* text);
    void Ints(std::initializer_list<std::uint32_t> values);
    void Floats(const float* values, std::size_t n);
    void Templates();

    // Chunk size, in items, of both scratch buffers. Faces writes a face with kScratch or more
    // corners directly instead of staging it.
    static constexpr std::size_t kScratch = 16384;
    OutputBuffer& out_;
    std::vector<std::uint32_t> ints_ = std::vector<std::uint32_t>(kScratch);
    std::vector<float> floats_ = std::vector<float>(kScratch);
};

}  // namespace xof
