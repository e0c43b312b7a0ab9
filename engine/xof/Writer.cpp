#include "engine/xof/Writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "engine/Material.h"
#include "engine/Texture.h"
#include "engine/xof/BinaryTokenizer.h"
#include "engine/xof/Templates.h"
#include "engine/xof/XofCommon.h"

namespace xof {
namespace {

// A buffered sink: a file descriptor or a string.
class Output {
public:
    explicit Output(int fd) : fd_(fd), buffer_(1u << 20) {}
    explicit Output(std::string* text) : text_(text), buffer_(1u << 16) {}

    char* Reserve(std::size_t n) {
        if (used_ + n > buffer_.size()) {
            Flush();
            if (n > buffer_.size()) buffer_.resize(n);
        }
        return buffer_.data() + used_;
    }
    void Commit(std::size_t n) { used_ += n; }
    void Put(const char* s, std::size_t n) {
        std::memcpy(Reserve(n), s, n);
        used_ += n;
    }
    void Put(const std::string& s) { Put(s.data(), s.size()); }
    void Put(const char* s) { Put(s, std::strlen(s)); }
    void Flush() {
        if (text_) {
            text_->append(buffer_.data(), used_);
        } else {
            std::size_t done = 0;
            while (done < used_) {
                ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) Fail(D3DRMERR_BADFILE, std::string("write error: ") + std::strerror(errno));
                done += static_cast<std::size_t>(n);
            }
        }
        used_ = 0;
    }

private:
    int fd_ = -1;
    std::string* text_ = nullptr;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// One entry of the written material list: a distinct (material, face
// colour, texture) of the faces.
struct SaveMaterial {
    IDirect3DRMMaterial* material;
    D3DCOLOR color;
    IDirect3DRMTexture* texture;
};

struct MaterialPlan {
    std::vector<SaveMaterial> list;
    std::vector<std::uint32_t> faceIndex;
};

MaterialPlan PlanMaterials(const MeshData& d) {
    MaterialPlan plan;
    const std::uint32_t faces = d.FaceCount();
    plan.faceIndex.resize(faces);
    std::map<std::tuple<const void*, D3DCOLOR, const void*>, std::uint32_t> seen;
    std::tuple<const void*, D3DCOLOR, const void*> lastKey{nullptr, 0, nullptr};
    std::uint32_t last = MeshData::kNoIndex;
    for (std::uint32_t f = 0; f < faces; ++f) {
        IDirect3DRMMaterial* m = nullptr;
        IDirect3DRMTexture* t = nullptr;
        if (f < d.faceMaterial.size() && d.faceMaterial[f] < d.materials.size()) m = d.materials[d.faceMaterial[f]].Get();
        if (f < d.faceTexture.size() && d.faceTexture[f] < d.textures.size()) t = d.textures[d.faceTexture[f]].Get();
        D3DCOLOR c = f < d.faceColor.size() ? d.faceColor[f] : 0xFFFFFFFFu;
        auto key = std::make_tuple(static_cast<const void*>(m), c, static_cast<const void*>(t));
        if (last == MeshData::kNoIndex || key != lastKey) {
            auto it = seen.find(key);
            if (it == seen.end()) {
                it = seen.emplace(key, static_cast<std::uint32_t>(plan.list.size())).first;
                plan.list.push_back({m, c, t});
            }
            last = it->second;
            lastKey = key;
        }
        plan.faceIndex[f] = last;
    }
    if (plan.list.empty()) plan.list.push_back({nullptr, 0xFFFFFFFFu, nullptr});
    return plan;
}

void MaterialValues(const SaveMaterial& m, float out[11]) {
    out[0] = static_cast<float>((m.color >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((m.color >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(m.color & 0xFF) / 255.0f;
    out[3] = static_cast<float>((m.color >> 24) & 0xFF) / 255.0f;
    float power = 0, s[3] = {0, 0, 0}, e[3] = {0, 0, 0};
    if (m.material) {
        power = m.material->GetPower();
        m.material->GetSpecular(&s[0], &s[1], &s[2]);
        m.material->GetEmissive(&e[0], &e[1], &e[2]);
    }
    out[4] = power;
    for (int i = 0; i < 3; ++i) out[5 + i] = s[i], out[8 + i] = e[i];
}

// Names go out as single tokens: characters the reader takes as delimiters
// become '_'.
std::string SafeName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (std::strchr(" \t\r\n\f\v,;{}\"<>#/", c) || c == '\0') c = '_';
    return out;
}

bool HasNormals(const MeshData& d) { return !d.cornerNormal.empty() && d.cornerNormal.size() == d.cornerVertex.size(); }

// Normals as written: corners without a normal point at one extra zero normal.
bool NeedsZeroNormal(const MeshData& d) {
    for (std::uint32_t n : d.cornerNormal)
        if (n >= d.normals.size()) return true;
    return false;
}

// ---------------------------------------------------------------- text

class TextWriter {
public:
    explicit TextWriter(Output& out) : out_(out) {}

    void Float(float v) {
        if (!std::isfinite(v)) v = 0;
        char* p = out_.Reserve(32);
        auto r = std::to_chars(p, p + 32, v);
        out_.Commit(static_cast<std::size_t>(r.ptr - p));
    }
    void UInt(std::uint32_t v) {
        char* p = out_.Reserve(16);
        auto r = std::to_chars(p, p + 16, v);
        out_.Commit(static_cast<std::size_t>(r.ptr - p));
    }
    void Text(const char* s) { out_.Put(s); }
    void Text(const std::string& s) { out_.Put(s); }

    // n triples "x;y;z;" separated by ",\n", ended by ";\n".
    void Vectors(const float* v, std::size_t n, int dims, const char* indent) {
        for (std::size_t i = 0; i < n; ++i) {
            Text(indent);
            for (int k = 0; k < dims; ++k) {
                Float(v[i * static_cast<std::size_t>(dims) + static_cast<std::size_t>(k)]);
                Text(";");
            }
            Text(i + 1 < n ? ",\n" : ";\n");
        }
        if (n == 0) Text(";\n");
    }
    // Faces "k;i,j,l;" from a corner table; lines wrap after 16 indices.
    void Faces(const MeshData& d, const std::vector<std::uint32_t>& corners, std::uint32_t zeroIndex,
               const char* indent) {
        const std::uint32_t faces = d.FaceCount();
        for (std::uint32_t f = 0; f < faces; ++f) {
            Text(indent);
            const std::uint32_t b = d.faceStart[f], e = d.faceStart[f + 1];
            UInt(e - b);
            Text(";");
            for (std::uint32_t c = b; c < e; ++c) {
                std::uint32_t v = corners[c];
                UInt(v == MeshData::kNoIndex || v >= zeroIndex ? zeroIndex : v);
                if (c + 1 < e) Text((c - b) % 16 == 15 ? ",\n " : ",");
            }
            Text(f + 1 < faces ? ";,\n" : ";;\n");
        }
        if (faces == 0) Text(";\n");
    }

private:
    Output& out_;
};

void WriteTextTemplates(TextWriter& w) {
    for (std::size_t i = 0; i < kMeshTemplateCount; ++i) {
        const TemplateDef& t = kMeshTemplates[i];
        w.Text(std::string("template ") + t.name + " {\n <" + t.guid + ">\n");
        for (const char* m : t.members)
            if (m) w.Text(std::string(" ") + m + "\n");
        w.Text("}\n\n");
    }
}

void WriteText(Output& out, const MeshData& d, const std::string& name, D3DRMSAVEOPTIONS options) {
    TextWriter w(out);
    w.Text("xof 0302txt 0064\n");
    if (options & D3DRMXOFSAVE_TEMPLATES) WriteTextTemplates(w);
    w.Text("Header {1; 0; 1;}\n\n");
    const std::string safe = SafeName(name);
    w.Text(safe.empty() ? "Mesh {\n" : "Mesh " + safe + " {\n");
    const std::uint32_t nv = static_cast<std::uint32_t>(d.positions.size());
    w.Text(" ");
    w.UInt(nv);
    w.Text(";\n");
    w.Vectors(reinterpret_cast<const float*>(d.positions.data()), nv, 3, " ");
    w.Text(" ");
    w.UInt(d.FaceCount());
    w.Text(";\n");
    w.Faces(d, d.cornerVertex, nv, " ");

    if ((options & D3DRMXOFSAVE_MATERIALS) && d.FaceCount() > 0) {
        MaterialPlan plan = PlanMaterials(d);
        w.Text("\n MeshMaterialList {\n  ");
        w.UInt(static_cast<std::uint32_t>(plan.list.size()));
        w.Text(";\n  ");
        w.UInt(d.FaceCount());
        w.Text(";\n");
        for (std::size_t f = 0; f < plan.faceIndex.size(); ++f) {
            w.Text("  ");
            w.UInt(plan.faceIndex[f]);
            w.Text(f + 1 < plan.faceIndex.size() ? ",\n" : ";;\n");
        }
        for (const SaveMaterial& m : plan.list) {
            float v[11];
            MaterialValues(m, v);
            std::string mname = m.material ? SafeName(m.material->Name()) : std::string();
            w.Text(mname.empty() ? "\n  Material {\n" : "\n  Material " + mname + " {\n");
            w.Text("   ");
            for (int i = 0; i < 4; ++i) w.Float(v[i]), w.Text(";");
            w.Text(";\n   ");
            w.Float(v[4]);
            w.Text(";\n   ");
            for (int i = 5; i < 8; ++i) w.Float(v[i]), w.Text(";");
            w.Text(";\n   ");
            for (int i = 8; i < 11; ++i) w.Float(v[i]), w.Text(";");
            w.Text(";\n");
            if ((options & D3DRMXOFSAVE_TEXTURENAMES) && m.texture && !m.texture->FileName().empty()) {
                std::string file = m.texture->FileName();
                for (char& c : file)
                    if (c == '"' || c == '\n' || c == '\r') c = '_';
                w.Text("\n   TextureFilename {\n    \"" + file + "\";\n   }\n");
            }
            w.Text("  }\n");
        }
        w.Text(" }\n");
    }
    if ((options & D3DRMXOFSAVE_NORMALS) && HasNormals(d)) {
        std::vector<D3DVECTOR> withZero;
        const std::vector<D3DVECTOR>* normals = &d.normals;
        if (NeedsZeroNormal(d)) {
            withZero = d.normals;
            withZero.push_back({0, 0, 0});
            normals = &withZero;
        }
        const std::uint32_t nn = static_cast<std::uint32_t>(normals->size());
        w.Text("\n MeshNormals {\n  ");
        w.UInt(nn);
        w.Text(";\n");
        w.Vectors(reinterpret_cast<const float*>(normals->data()), nn, 3, "  ");
        w.Text("  ");
        w.UInt(d.FaceCount());
        w.Text(";\n");
        w.Faces(d, d.cornerNormal, static_cast<std::uint32_t>(d.normals.size()), "  ");
        w.Text(" }\n");
    }
    if ((options & D3DRMXOFSAVE_TEXTURECOORDINATES) && !d.texcoords.empty() &&
        d.texcoords.size() == d.positions.size()) {
        w.Text("\n MeshTextureCoords {\n  ");
        w.UInt(nv);
        w.Text(";\n");
        w.Vectors(reinterpret_cast<const float*>(d.texcoords.data()), nv, 2, "  ");
        w.Text(" }\n");
    }
    if (!d.vertexColors.empty() && d.vertexColors.size() == d.positions.size()) {
        w.Text("\n MeshVertexColors {\n  ");
        w.UInt(nv);
        w.Text(";\n");
        for (std::uint32_t i = 0; i < nv; ++i) {
            const D3DCOLOR c = d.vertexColors[i];
            w.Text("  ");
            w.UInt(i);
            w.Text(";");
            const int shifts[4] = {16, 8, 0, 24};
            for (int k : shifts) {
                w.Float(static_cast<float>((c >> k) & 0xFF) / 255.0f);
                w.Text(";");
            }
            w.Text(i + 1 < nv ? ";,\n" : ";;\n");
        }
        w.Text(" }\n");
    }
    w.Text("}\n");
}

// ---------------------------------------------------------------- binary

class BinaryWriter {
public:
    explicit BinaryWriter(Output& out) : out_(out) {}

    void Token(std::uint16_t t) { Raw(&t, 2); }
    void Raw(const void* p, std::size_t n) { out_.Put(static_cast<const char*>(p), n); }
    void U32(std::uint32_t v) { Raw(&v, 4); }
    void Name(const std::string& s) {
        Token(token::kName);
        U32(static_cast<std::uint32_t>(s.size()));
        Raw(s.data(), s.size());
    }
    void String(const std::string& s) {
        Token(token::kString);
        U32(static_cast<std::uint32_t>(s.size()));
        Raw(s.data(), s.size());
        Token(token::kSemicolon);
    }
    void Guid(const char* text) {
        // "3D82AB43-62DA-11cf-AB39-0020AF71E433"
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
    void Ints(std::initializer_list<std::uint32_t> v) {
        Token(token::kIntegerList);
        U32(static_cast<std::uint32_t>(v.size()));
        for (std::uint32_t x : v) U32(x);
    }
    void Floats(const float* v, std::size_t n) {
        Token(token::kFloatList);
        U32(static_cast<std::uint32_t>(n));
        // Non-finite values go out as 0, as in text.
        for (std::size_t done = 0; done < n;) {
            const std::size_t take = std::min<std::size_t>(n - done, kScratch);
            for (std::size_t i = 0; i < take; ++i) {
                const float f = v[done + i];
                floats_[i] = std::isfinite(f) ? f : 0.0f;
            }
            Raw(floats_.data(), take * 4);
            done += take;
        }
    }
    // One integer list: the face count then every face's corner count and indices.
    void Faces(const MeshData& d, const std::vector<std::uint32_t>& corners, std::uint32_t zeroIndex) {
        const std::uint32_t faces = d.FaceCount();
        const std::uint64_t count = 1ull + faces + d.cornerVertex.size();
        Token(token::kIntegerList);
        U32(static_cast<std::uint32_t>(count));
        U32(faces);
        std::size_t used = 0;
        for (std::uint32_t f = 0; f < faces; ++f) {
            const std::uint32_t b = d.faceStart[f], e = d.faceStart[f + 1];
            if (used + (e - b) + 1 > kScratch) {
                Raw(ints_.data(), used * 4);
                used = 0;
            }
            if ((e - b) + 1 > kScratch) {  // a giant face goes out on its own
                U32(e - b);
                for (std::uint32_t c = b; c < e; ++c) U32(corners[c] >= zeroIndex ? zeroIndex : corners[c]);
                continue;
            }
            ints_[used++] = e - b;
            for (std::uint32_t c = b; c < e; ++c) {
                const std::uint32_t v = corners[c];
                ints_[used++] = v >= zeroIndex ? zeroIndex : v;
            }
        }
        Raw(ints_.data(), used * 4);
    }

private:
    static constexpr std::size_t kScratch = 16384;
    Output& out_;
    std::vector<std::uint32_t> ints_ = std::vector<std::uint32_t>(kScratch);
    std::vector<float> floats_ = std::vector<float>(kScratch);
};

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

void WriteBinaryTemplates(BinaryWriter& w) {
    for (std::size_t i = 0; i < kMeshTemplateCount; ++i) {
        const TemplateDef& t = kMeshTemplates[i];
        w.Token(token::kTemplate);
        w.Name(t.name);
        w.Token(token::kOpenBrace);
        w.Guid(t.guid);
        for (const char* m : t.members) {
            if (!m) continue;
            for (const char* p = m; *p;) {
                if (*p == ' ') {
                    ++p;
                } else if (*p == '[') {
                    w.Token(token::kOpenBracket), ++p;
                } else if (*p == ']') {
                    w.Token(token::kCloseBracket), ++p;
                } else if (*p == ';') {
                    w.Token(token::kSemicolon), ++p;
                } else if (*p == '.') {
                    w.Token(token::kDot), ++p;
                } else if (*p >= '0' && *p <= '9') {
                    std::uint32_t v = 0;
                    while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<std::uint32_t>(*p++ - '0');
                    w.Token(token::kInteger);
                    w.U32(v);
                } else {
                    const char* s = p;
                    while (*p && !std::strchr(" [];.", *p)) ++p;
                    std::string word(s, p);
                    if (std::uint16_t k = KeywordToken(word)) w.Token(k);
                    else w.Name(word);
                }
            }
        }
        w.Token(token::kCloseBrace);
    }
}

void WriteBinary(Output& out, const MeshData& d, const std::string& name, D3DRMSAVEOPTIONS options) {
    out.Put("xof 0302bin 0032");
    BinaryWriter w(out);
    if (options & D3DRMXOFSAVE_TEMPLATES) WriteBinaryTemplates(w);
    w.Name("Header");
    w.Token(token::kOpenBrace);
    w.Ints({1, 0, 1});
    w.Token(token::kCloseBrace);

    w.Name("Mesh");
    if (!name.empty()) w.Name(SafeName(name));
    w.Token(token::kOpenBrace);
    const std::uint32_t nv = static_cast<std::uint32_t>(d.positions.size());
    w.Ints({nv});
    w.Floats(reinterpret_cast<const float*>(d.positions.data()), std::size_t{nv} * 3);
    w.Faces(d, d.cornerVertex, nv);

    if ((options & D3DRMXOFSAVE_MATERIALS) && d.FaceCount() > 0) {
        MaterialPlan plan = PlanMaterials(d);
        w.Name("MeshMaterialList");
        w.Token(token::kOpenBrace);
        w.Token(token::kIntegerList);
        w.U32(2 + d.FaceCount());
        w.U32(static_cast<std::uint32_t>(plan.list.size()));
        w.U32(d.FaceCount());
        w.Raw(plan.faceIndex.data(), plan.faceIndex.size() * 4);
        for (const SaveMaterial& m : plan.list) {
            float v[11];
            MaterialValues(m, v);
            w.Name("Material");
            if (m.material && !m.material->Name().empty()) w.Name(SafeName(m.material->Name()));
            w.Token(token::kOpenBrace);
            w.Floats(v, 11);
            if ((options & D3DRMXOFSAVE_TEXTURENAMES) && m.texture && !m.texture->FileName().empty()) {
                w.Name("TextureFilename");
                w.Token(token::kOpenBrace);
                w.String(m.texture->FileName());
                w.Token(token::kCloseBrace);
            }
            w.Token(token::kCloseBrace);
        }
        w.Token(token::kCloseBrace);
    }
    if ((options & D3DRMXOFSAVE_NORMALS) && HasNormals(d)) {
        std::vector<D3DVECTOR> withZero;
        const std::vector<D3DVECTOR>* normals = &d.normals;
        if (NeedsZeroNormal(d)) {
            withZero = d.normals;
            withZero.push_back({0, 0, 0});
            normals = &withZero;
        }
        w.Name("MeshNormals");
        w.Token(token::kOpenBrace);
        w.Ints({static_cast<std::uint32_t>(normals->size())});
        w.Floats(reinterpret_cast<const float*>(normals->data()), normals->size() * 3);
        w.Faces(d, d.cornerNormal, static_cast<std::uint32_t>(d.normals.size()));
        w.Token(token::kCloseBrace);
    }
    if ((options & D3DRMXOFSAVE_TEXTURECOORDINATES) && !d.texcoords.empty() &&
        d.texcoords.size() == d.positions.size()) {
        w.Name("MeshTextureCoords");
        w.Token(token::kOpenBrace);
        w.Ints({nv});
        w.Floats(reinterpret_cast<const float*>(d.texcoords.data()), std::size_t{nv} * 2);
        w.Token(token::kCloseBrace);
    }
    if (!d.vertexColors.empty() && d.vertexColors.size() == d.positions.size()) {
        w.Name("MeshVertexColors");
        w.Token(token::kOpenBrace);
        w.Ints({nv});
        for (std::uint32_t i = 0; i < nv; ++i) {
            const D3DCOLOR c = d.vertexColors[i];
            w.Ints({i});
            float rgba[4] = {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                             static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 24) & 0xFF) / 255.0f};
            w.Floats(rgba, 4);
        }
        w.Token(token::kCloseBrace);
    }
    w.Token(token::kCloseBrace);
}

void CheckFormat(D3DRMXOFFORMAT format) {
    if (format == D3DRMXOF_COMPRESSED) Fail(D3DRMERR_BADVALUE, "compressed X files are not written");
    if (format != D3DRMXOF_TEXT && format != D3DRMXOF_BINARY)
        Fail(D3DRMERR_BADVALUE, "unknown X-file format " + std::to_string(format));
}

void WriteTo(Output& out, const MeshData& d, const std::string& name, D3DRMXOFFORMAT format,
             D3DRMSAVEOPTIONS options) {
    if (format == D3DRMXOF_TEXT) WriteText(out, d, name, options);
    else WriteBinary(out, d, name, options);
    out.Flush();
}

}  // namespace

void WriteMeshFile(const std::string& path, const MeshData& data, const std::string& name,
                   D3DRMXOFFORMAT format, D3DRMSAVEOPTIONS options) {
    CheckFormat(format);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) Fail(D3DRMERR_BADFILE, "cannot create " + path + ": " + std::strerror(errno));
    try {
        Output out(fd);
        WriteTo(out, data, name, format, options);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) Fail(D3DRMERR_BADFILE, "cannot finish " + path + ": " + std::strerror(errno));
}

std::string WriteMeshString(const MeshData& data, const std::string& name, D3DRMXOFFORMAT format,
                            D3DRMSAVEOPTIONS options) {
    CheckFormat(format);
    std::string text;
    Output out(&text);
    WriteTo(out, data, name, format, options);
    return text;
}

}  // namespace xof
