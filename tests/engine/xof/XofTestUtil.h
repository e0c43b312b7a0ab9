#pragma once
// Helpers shared by the X-file tests: small meshes, and loading from text.
#include <string>

#include "engine/MeshData.h"
#include "engine/xof/XofDocument.h"

namespace xoftest {

// A unit cube: 8 vertices, 6 quads, a normal per face corner, texture
// coordinates, two materials (the second on the top face).
MeshData Cube();

// Parses an X file held in a string.
inline void Parse(const std::string& bytes, xof::XofDocument& doc) {
    xof::ReadXofMemory(bytes.data(), bytes.size(), doc);
}

// Runs the parser and returns its failure message ("" on success).
std::string ParseError(const std::string& bytes);

std::string ReadFile(const std::string& path);
std::string TempPath(const std::string& name);

}  // namespace xoftest
