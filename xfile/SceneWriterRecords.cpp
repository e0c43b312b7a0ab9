/*
 * Builds the parts of a scene file's text that do not depend on the hierarchy: template
 * declarations taken from two constant tables, a frame's transform block, and the QR_Light and
 * QR_Wrap records. Each function only appends to out and keeps no state, so the caller decides the
 * order of the pieces. Records are assembled from small helpers that write one field per line, led
 * by a space and ended by kEol, with every number formatted by AppendXofFloat.
 */
#include "xfile/SceneWriterRecords.h"

#include <initializer_list>

#include "scene/Wraps.h"
#include "xfile/XofNumber.h"

namespace {

// Every line of the written text ends with CR LF.
constexpr const char* kEol = "\r\n";

struct TTemplate {
    const char* name;
    const char* guid;
    // Written verbatim, one per line and in this order, so a member line must already carry its
    // own ';'.
    std::initializer_list<const char*> members;
};

const TTemplate kStandardTemplates[] = {
    {"Header", "3D82AB43-62DA-11cf-AB39-0020AF71E433", {"WORD major;", "WORD minor;", "DWORD flags;"}},
    {"Vector", "3D82AB5E-62DA-11cf-AB39-0020AF71E433", {"FLOAT x;", "FLOAT y;", "FLOAT z;"}},
    {"Coords2d", "F6F23F44-7686-11cf-8F52-0040333594A3", {"FLOAT u;", "FLOAT v;"}},
    {"Matrix4x4", "F6F23F45-7686-11cf-8F52-0040333594A3", {"array FLOAT matrix[16];"}},
    {"ColorRGBA", "35FF44E0-6C7C-11cf-8F52-0040333594A3",
     {"FLOAT red;", "FLOAT green;", "FLOAT blue;", "FLOAT alpha;"}},
    {"ColorRGB", "D3E16E81-7835-11cf-8F52-0040333594A3", {"FLOAT red;", "FLOAT green;", "FLOAT blue;"}},
    {"IndexedColor", "1630B820-7842-11cf-8F52-0040333594A3", {"DWORD index;", "ColorRGBA indexColor;"}},
    {"Boolean", "4885AE61-78E8-11cf-8F52-0040333594A3", {"WORD truefalse;"}},
    {"Boolean2d", "4885AE63-78E8-11cf-8F52-0040333594A3", {"Boolean u;", "Boolean v;"}},
    {"MaterialWrap", "4885AE60-78E8-11cf-8F52-0040333594A3", {"Boolean u;", "Boolean v;"}},
    {"TextureFilename", "A42790E1-7810-11cf-8F52-0040333594A3", {"STRING filename;"}},
    {"Material", "3D82AB4D-62DA-11cf-AB39-0020AF71E433",
     {"ColorRGBA faceColor;", "FLOAT power;", "ColorRGB specularColor;", "ColorRGB emissiveColor;", "[...]"}},
    {"MeshFace", "3D82AB5F-62DA-11cf-AB39-0020AF71E433",
     {"DWORD nFaceVertexIndices;", "array DWORD faceVertexIndices[nFaceVertexIndices];"}},
    {"MeshFaceWraps", "4885AE62-78E8-11cf-8F52-0040333594A3",
     {"DWORD nFaceWrapValues;", "Boolean2d faceWrapValues;"}},
    {"MeshTextureCoords", "F6F23F40-7686-11cf-8F52-0040333594A3",
     {"DWORD nTextureCoords;", "array Coords2d textureCoords[nTextureCoords];"}},
    {"MeshMaterialList", "F6F23F42-7686-11cf-8F52-0040333594A3",
     {"DWORD nMaterials;", "DWORD nFaceIndexes;", "array DWORD faceIndexes[nFaceIndexes];", "[Material]"}},
    {"MeshNormals", "F6F23F43-7686-11cf-8F52-0040333594A3",
     {"DWORD nNormals;", "array Vector normals[nNormals];", "DWORD nFaceNormals;",
      "array MeshFace faceNormals[nFaceNormals];"}},
    {"MeshVertexColors", "1630B821-7842-11cf-8F52-0040333594A3",
     {"DWORD nVertexColors;", "array IndexedColor vertexColors[nVertexColors];"}},
    {"Mesh", "3D82AB44-62DA-11cf-AB39-0020AF71E433",
     {"DWORD nVertices;", "array Vector vertices[nVertices];", "DWORD nFaces;", "array MeshFace faces[nFaces];",
      "[...]"}},
    {"FrameTransformMatrix", "F6F23F41-7686-11cf-8F52-0040333594A3", {"Matrix4x4 frameMatrix;"}},
    {"Frame", "3D82AB46-62DA-11cf-AB39-0020AF71E433", {"[...]"}},
};

// The extension templates' members are a type padded to 9 characters and a
// name; written here already padded.
const TTemplate kExtensionTemplates[] = {
    {"QR_Light", "F3BBF980-7B14-11d1-BFE2-444553540000",
     {"STRING   FrameName;", "STRING   EnableFrameName;", "BYTE     LightType;", "Vector   Attenuation;",
      "ColorRGB Color;", "DOUBLE   Penumbra;", "DOUBLE   Range;"}},
    {"QR_Wrap", "2557EAA0-35E4-11D2-AB8B-444553540000",
     {"STRING   BuilderName;", "STRING   RefFrameName;", "BYTE     WrapType;", "Vector   Origin;",
      "Vector   Direction;", "Vector   Up;", "FLOAT    OriginU;", "FLOAT    OriginV;", "FLOAT    ScaleU;",
      "FLOAT    ScaleV;"}},
};

// The Boolean entry comes out as "template Boolean {", " <4885AE61-...>", " WORD truefalse;", "}"
// and an empty line.
void AppendTemplate(std::string& out, const TTemplate& t) {
    out.append("template ").append(t.name).append(" {").append(kEol);
    out.append(" <").append(t.guid).append(">").append(kEol);
    for (const char* member : t.members) out.append(" ").append(member).append(kEol);
    out.append("}").append(kEol).append(kEol);
}

// " a; b; c;;" and a line break: one vector field of a record.
void AppendTriple(std::string& out, double a, double b, double c) {
    // For 1, 0 and 0.5 this writes " 1.00000; 0.00000; 0.500000;;": a ';' after each value and one
    // more that closes the Vector field as a whole.
    out.push_back(' ');
    AppendXofFloat(out, a);
    out.append("; ");
    AppendXofFloat(out, b);
    out.append("; ");
    AppendXofFloat(out, c);
    out.append(";;").append(kEol);
}

// The two values are separate FLOAT members of the record, not one structure, so no closing ';' is
// added after them.
void AppendPair(std::string& out, double a, double b) {
    out.push_back(' ');
    AppendXofFloat(out, a);
    out.append("; ");
    AppendXofFloat(out, b);
    out.append(";").append(kEol);
}

// The text is put between quotes as it is, with nothing escaped.
void AppendQuoted(std::string& out, const std::string& text) {
    out.append(" \"").append(text).append("\";").append(kEol);
}

}  // namespace

// The templates keep the table's order, which declares each type before a later template uses it
// (Vector before MeshNormals, Boolean before Boolean2d).
void AppendStandardTemplates(std::string& out) {
    for (const TTemplate& t : kStandardTemplates) AppendTemplate(out, t);
}

void AppendExtensionTemplates(std::string& out) {
    for (const TTemplate& t : kExtensionTemplates) AppendTemplate(out, t);
}

// Values follow matrix[row][col], one row per line, separated by ','.
void AppendTransformBlock(std::string& out, const D3DRMMATRIX4D matrix) {
    out.append("FrameTransformMatrix {").append(kEol);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            AppendXofFloat(out, matrix[row][col]);
            // Only the sixteenth value ends with ";;", which closes both the array and the
            // Matrix4x4 field.
            out.append(row == 3 && col == 3 ? ";;" : ",");
        }
        out.append(kEol);
    }
    out.append("}").append(kEol);
}

void AppendLightRecord(std::string& out, const std::string& lightName, const std::string& frameName,
                       const std::string& enableName, IDirect3DRMLight& light) {
    // Fields follow the QR_Light template's member order: frame name, enable frame name, type,
    // attenuation, color, penumbra, range.
    out.append("QR_Light ").append(lightName).append(" {").append(kEol);
    AppendQuoted(out, frameName);
    AppendQuoted(out, enableName);
    // The light type is written as the integer value of its enum, for the BYTE member.
    out.append(" ").append(std::to_string(static_cast<int>(light.GetType()))).append(";").append(kEol);
    AppendTriple(out, light.GetConstantAttenuation(), light.GetLinearAttenuation(),
                 light.GetQuadraticAttenuation());
    const D3DCOLOR color = light.GetColor();
    // Only red, green and blue are written, for the ColorRGB member; the alpha of the D3DCOLOR is
    // dropped.
    AppendTriple(out, D3DRMColorGetRed(color), D3DRMColorGetGreen(color), D3DRMColorGetBlue(color));
    out.push_back(' ');
    AppendXofFloat(out, light.GetPenumbra());
    // push_back acts on the string that append returns, so the penumbra's line ends and the
    // range's line starts with its leading space.
    out.append(";").append(kEol).push_back(' ');
    AppendXofFloat(out, light.GetRange());
    out.append(";").append(kEol);
    out.append("}").append(kEol);
}

void AppendWrapRecord(std::string& out, const std::string& builderName, const std::string& refName,
                      const TWrap& wrap) {
    // The builder's name becomes the data object's name; the quoted reference frame name and the
    // numeric wrap type follow it.
    out.append("QR_Wrap ").append(builderName).append(" {").append(kEol);
    AppendQuoted(out, refName);
    out.append(" ").append(std::to_string(wrap.type)).append(";").append(kEol);
    AppendTriple(out, wrap.ox, wrap.oy, wrap.oz);
    AppendTriple(out, wrap.dx, wrap.dy, wrap.dz);
    AppendTriple(out, wrap.ux, wrap.uy, wrap.uz);
    // The origin U and V, then the scale U and V, each as two separate FLOAT fields.
    AppendPair(out, wrap.ou, wrap.ov);
    AppendPair(out, wrap.su, wrap.sv);
    out.append("}").append(kEol);
}
