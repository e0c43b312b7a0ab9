/*
 * Writes a mesh as text through OutputBuffer. Prologue comes first, then Begin/End pairs around
 * each object's members. depth_ sets the indentation and whether a blank line comes before an
 * object. Each array closes with ";;" after its last row, or a lone ";" when it is empty.
 */
#include "engine/xof/TextMeshEmitter.h"

#include <charconv>
#include <cmath>

#include "engine/xof/Templates.h"

namespace xof {

// Non-finite values are written as 0. 32 bytes is more than any float's shortest form needs, and
// only what to_chars wrote is committed.
void TextMeshEmitter::Float(float v) {
    if (!std::isfinite(v)) v = 0;
    char* p = out_.Reserve(32);
    auto r = std::to_chars(p, p + 32, v);
    out_.Commit(static_cast<std::size_t>(r.ptr - p));
}

// 16 bytes holds the 10 digits of any uint32.
void TextMeshEmitter::UInt(std::uint32_t v) {
    char* p = out_.Reserve(16);
    auto r = std::to_chars(p, p + 16, v);
    out_.Commit(static_cast<std::size_t>(r.ptr - p));
}

void TextMeshEmitter::Prologue(bool templates) {
    Line("xof 0302txt 0064");
    if (templates) {
        for (std::size_t i = 0; i < kMeshTemplateCount; ++i) {
            const TemplateDef& t = kMeshTemplates[i];
            Line(std::string("template ") + t.name + " {");
            Line(std::string(" <") + t.guid + ">");
            for (const char* m : t.members)
                if (m) Line(std::string(" ") + m);
            Line("}");
            Eol();
        }
    }
    Line("Header {1; 0; 1;}");
    Eol();
}

void TextMeshEmitter::Begin(const char* type, const std::string& name) {
    // Nested objects are set off by a blank line; top-level ones are not.
    if (depth_ > 0) Eol();
    Indent();
    Text(type);
    if (!name.empty()) Text(" " + name);
    Line(" {");
    ++depth_;
}

void TextMeshEmitter::End() {
    // An unmatched End leaves depth_ at zero.
    if (depth_ > 0) --depth_;
    Indent();
    Line("}");
}

void TextMeshEmitter::Count(std::uint32_t n) {
    Indent();
    UInt(n);
    Line(";");
}

// n rows "x;y;z;" separated by ",\n", the last ended by ";\n".
void TextMeshEmitter::Vectors(const float* values, std::size_t n, int dims) {
    for (std::size_t i = 0; i < n; ++i) {
        Indent();
        for (int k = 0; k < dims; ++k) {
            Float(values[i * static_cast<std::size_t>(dims) + static_cast<std::size_t>(k)]);
            Text(";");
        }
        Line(i + 1 < n ? "," : ";");
    }
    // An empty list still gets its closing ";".
    if (n == 0) Line(";");
}

// Rows "k;i,j,l;" separated by ",\n"; a long face wraps after every 16
// indices so that no line grows past what line-based readers take.
void TextMeshEmitter::Faces(const MeshData& mesh, const std::vector<std::uint32_t>& corners, std::uint32_t limit) {
    const std::uint32_t faces = mesh.FaceCount();
    Count(faces);
    for (std::uint32_t f = 0; f < faces; ++f) {
        Indent();
        // faceStart holds one more entry than there are faces: face f's corners are [faceStart[f],
        // faceStart[f+1]), so a start of 4 and an end of 7 give "3;".
        const std::uint32_t b = mesh.faceStart[f], e = mesh.faceStart[f + 1];
        UInt(e - b);
        Text(";");
        for (std::uint32_t c = b; c < e; ++c) {
            const std::uint32_t v = corners[c];
            // An index at or above limit is written as limit.
            UInt(v >= limit ? limit : v);
            if (c + 1 < e) {
                Text(",");
                // After the 16th, 32nd and later indices of a face; the continuation starts with a
                // single space, whatever the depth.
                if ((c - b) % 16 == 15) {
                    Eol();
                    Text(" ");
                }
            }
        }
        Line(f + 1 < faces ? ";," : ";;");
    }
    if (faces == 0) Line(";");
}

void TextMeshEmitter::MaterialIndices(std::uint32_t materials, const std::vector<std::uint32_t>& faceMaterial) {
    Count(materials);
    Count(static_cast<std::uint32_t>(faceMaterial.size()));
    for (std::size_t f = 0; f < faceMaterial.size(); ++f) {
        Indent();
        UInt(faceMaterial[f]);
        Line(f + 1 < faceMaterial.size() ? "," : ";;");
    }
}

void TextMeshEmitter::Group(const float* values, int n) {
    Indent();
    for (int i = 0; i < n; ++i) {
        Float(values[i]);
        Text(";");
    }
    // Several values close their nested group with an extra ";". For example, 4 values give
    // "r;g;b;a;;", while the lone power value ends with its own ";".
    Line(n > 1 ? ";" : "");
}

// The 11 values are faceColor RGBA, power, specularColor RGB and emissiveColor RGB, in the
// Material template's order.
void TextMeshEmitter::MaterialValues(const float values[11]) {
    Group(values, 4);
    Group(values + 4, 1);
    Group(values + 5, 3);
    Group(values + 8, 3);
}

void TextMeshEmitter::IndexedColor(std::uint32_t index, const float rgba[4], bool last) {
    Indent();
    UInt(index);
    Text(";");
    for (int k = 0; k < 4; ++k) {
        Float(rgba[k]);
        Text(";");
    }
    Line(last ? ";;" : ";,");
}

// Quotes and line breaks cannot be written inside a quoted string.
void TextMeshEmitter::String(const std::string& text) {
    // Works on a copy; each quote, LF or CR becomes '_'.
    std::string safe = text;
    for (char& c : safe)
        if (c == '"' || c == '\n' || c == '\r') c = '_';
    Indent();
    Line("\"" + safe + "\";");
}

}  // namespace xof
