/*
 * Writes a mesh in the binary X encoding into an OutputBuffer as the MeshEmitter calls arrive.
 * Prologue writes the file header, optionally the template definitions, and the Header object;
 * Begin and End bracket each data object; the other calls emit its counted integer and float
 * lists. Every value goes out through Token, U32 and Raw in host byte order. Floats and Faces
 * stage items in the emitter's scratch buffers and flush them in chunks, so a long array never
 * needs a buffer of its own size.
 */
#include "engine/xof/BinaryMeshEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/xof/BinaryTokenizer.h"
#include "engine/xof/Templates.h"

namespace xof {
namespace {

// Maps a template member's type word to its binary keyword token. 0 means it is not a keyword, and
// the caller then writes the word as a name. "STRING" maps to kLpstr.
std::uint16_t KeywordToken(const std::string& w) {
    static const std::map<std::string, std::uint16_t> kWords = {
        {"WORD", token::kWord},   {"DWORD", token::kDword},   {"FLOAT", token::kFloat},
        {"DOUBLE", token::kDouble}, {"CHAR", token::kChar},   {"UCHAR", token::kUchar},
        {"SWORD", token::kSword}, {"SDWORD", token::kSdword}, {"STRING", token::kLpstr},
        {"CSTRING", token::kCstring}, {"UNICODE", token::kUnicode}, {"array", token::kArray},
    };
    auto it = kWords.find(w);
    return it == kWords.end() ? 0 : it->second;
}

}  // namespace

// A name is its token, a 32-bit byte count and the bytes with no terminator: "Mesh" gives the
// token, 4, then four bytes.
void BinaryMeshEmitter::Name(const std::string& s) {
    Token(token::kName);
    U32(static_cast<std::uint32_t>(s.size()));
    Raw(s.data(), s.size());
}

// "3D82AB43-62DA-11cf-AB39-0020AF71E433" as its 16 bytes.
void BinaryMeshEmitter::Guid(const char* text) {
    // Reads `digits` hex digits starting at offset `from`. `c | 0x20` folds upper-case letters to
    // lower case, so both cases parse. The hyphens at offsets 8, 13, 18 and 23 are never read. The
    // last eight bytes take two digits each, from offsets 19 and 21 and then 24 through 34.
    auto hex = [&](int from, int digits) {
        std::uint32_t v = 0;
        for (int i = 0; i < digits; ++i) {
            char c = text[from + i];
            v = v * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return v;
    };
    Token(token::kGuid);
    U32(hex(0, 8));
    std::uint16_t w2 = static_cast<std::uint16_t>(hex(9, 4)), w3 = static_cast<std::uint16_t>(hex(14, 4));
    Raw(&w2, 2);
    Raw(&w3, 2);
    const int at[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int a : at) {
        unsigned char b = static_cast<unsigned char>(hex(a, 2));
        Raw(&b, 1);
    }
}

void BinaryMeshEmitter::Ints(std::initializer_list<std::uint32_t> values) {
    Token(token::kIntegerList);
    U32(static_cast<std::uint32_t>(values.size()));
    for (std::uint32_t x : values) U32(x);
}

void BinaryMeshEmitter::Floats(const float* values, std::size_t n) {
    Token(token::kFloatList);
    U32(static_cast<std::uint32_t>(n));
    // Non-finite values go out as 0, as in text.
    for (std::size_t done = 0; done < n;) {
        // Staged through floats_ in chunks of at most kScratch values, so 40000 floats go out as
        // 16384, 16384 and 7232.
        const std::size_t take = std::min<std::size_t>(n - done, kScratch);
        for (std::size_t i = 0; i < take; ++i) {
            const float f = values[done + i];
            floats_[i] = std::isfinite(f) ? f : 0.0f;
        }
        Raw(floats_.data(), take * 4);
        done += take;
    }
}

// Template members are written token by token from their text form.
void BinaryMeshEmitter::Templates() {
    for (std::size_t i = 0; i < kMeshTemplateCount; ++i) {
        const TemplateDef& t = kMeshTemplates[i];
        Token(token::kTemplate);
        Name(t.name);
        Token(token::kOpenBrace);
        Guid(t.guid);
        for (const char* m : t.members) {
            if (!m) continue;
            // Splits each member string into tokens. Spaces are skipped, and brackets, ';' and '.'
            // become their own tokens. A digit run becomes kInteger with its value, and any other
            // run becomes a keyword token or a name. For example, "array DWORD v[3];" gives
            // kArray, kDword, name "v", '[', integer 3, ']', ';'.
            for (const char* p = m; *p;) {
                if (*p == ' ') {
                    ++p;
                } else if (*p == '[') {
                    Token(token::kOpenBracket), ++p;
                } else if (*p == ']') {
                    Token(token::kCloseBracket), ++p;
                } else if (*p == ';') {
                    Token(token::kSemicolon), ++p;
                } else if (*p == '.') {
                    Token(token::kDot), ++p;
                } else if (*p >= '0' && *p <= '9') {
                    std::uint32_t v = 0;
                    while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<std::uint32_t>(*p++ - '0');
                    Token(token::kInteger);
                    U32(v);
                } else {
                    const char* s = p;
                    while (*p && !std::strchr(" [];.", *p)) ++p;
                    std::string word(s, p);
                    if (std::uint16_t k = KeywordToken(word)) Token(k);
                    else Name(word);
                }
            }
        }
        Token(token::kCloseBrace);
    }
}

void BinaryMeshEmitter::Prologue(bool templates) {
    // The 16-byte file header; its last field declares 32-bit floats, which is the width Floats
    // writes.
    out_.Put("xof 0302bin 0032");
    if (templates) Templates();
    Name("Header");
    Token(token::kOpenBrace);
    Ints({1, 0, 1});
    Token(token::kCloseBrace);
}

void BinaryMeshEmitter::Begin(const char* type, const std::string& name) {
    Name(type);
    if (!name.empty()) Name(name);
    Token(token::kOpenBrace);
}

void BinaryMeshEmitter::End() { Token(token::kCloseBrace); }

void BinaryMeshEmitter::Count(std::uint32_t n) { Ints({n}); }

void BinaryMeshEmitter::Vectors(const float* values, std::size_t n, int dims) {
    Floats(values, n * static_cast<std::size_t>(dims));
}

// One integer list: the face count, then every face's corner count and
// indices, gathered in a scratch buffer.
void BinaryMeshEmitter::Faces(const MeshData& mesh, const std::vector<std::uint32_t>& corners, std::uint32_t limit) {
    const std::uint32_t faces = mesh.FaceCount();
    // Counted in 64 bits, then cut to 32 for the list length; two triangles give 1 + 2 + 6 = 9
    // integers.
    const std::uint64_t count = 1ull + faces + mesh.cornerVertex.size();
    Token(token::kIntegerList);
    U32(static_cast<std::uint32_t>(count));
    U32(faces);
    std::size_t used = 0;
    for (std::uint32_t f = 0; f < faces; ++f) {
        // Reads faceStart[f + 1], so faceStart must hold FaceCount() + 1 offsets; e - b is the
        // face's corner count.
        const std::uint32_t b = mesh.faceStart[f], e = mesh.faceStart[f + 1];
        // Flushes the staged faces when this face and its count would not fit, so the output order
        // is kept.
        if (used + (e - b) + 1 > kScratch) {
            Raw(ints_.data(), used * 4);
            used = 0;
        }
        if ((e - b) + 1 > kScratch) {  // a giant face goes out on its own
            U32(e - b);
            // Indices at or above limit are written as limit.
            for (std::uint32_t c = b; c < e; ++c) U32(corners[c] >= limit ? limit : corners[c]);
            continue;
        }
        ints_[used++] = e - b;
        for (std::uint32_t c = b; c < e; ++c) {
            const std::uint32_t v = corners[c];
            ints_[used++] = v >= limit ? limit : v;
        }
    }
    Raw(ints_.data(), used * 4);
}

void BinaryMeshEmitter::MaterialIndices(std::uint32_t materials, const std::vector<std::uint32_t>& faceMaterial) {
    const auto faces = static_cast<std::uint32_t>(faceMaterial.size());
    Token(token::kIntegerList);
    // The material count, the face count, then each face's material copied straight from the
    // vector.
    U32(2 + faces);
    U32(materials);
    U32(faces);
    Raw(faceMaterial.data(), faceMaterial.size() * 4);
}

void BinaryMeshEmitter::MaterialValues(const float values[11]) { Floats(values, 11); }

// The index goes out as a one-integer list and the colour as a four-float list; this encoding
// ignores the last-item flag.
void BinaryMeshEmitter::IndexedColor(std::uint32_t index, const float rgba[4], bool) {
    Ints({index});
    Floats(rgba, 4);
}

void BinaryMeshEmitter::String(const std::string& text) {
    Token(token::kString);
    U32(static_cast<std::uint32_t>(text.size()));
    Raw(text.data(), text.size());
    // BinaryTokenizer::ReadString takes this trailing semicolon as the string's terminator.
    Token(token::kSemicolon);
}

}  // namespace xof
