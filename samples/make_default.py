#!/usr/bin/env python3
"""Writes the sample scene Default.x and its texture Textures/brick.bmp.

The scene is laid out z-up (the editor fits its camera at start-up looking
down the box diagonal with +z up): a textured floor in the x-y plane, a cube,
a pyramid and a brick column standing on it, a point lamp and a sun. The file
is written in the text format of the editor's scene writer (its numbers,
frame blocks and template block): the standard templates, the QR_Light /
QR_Wrap templates, one frame hierarchy holding the named meshes, then the
lights and the wrap as QR_Light / QR_Wrap data objects.

Run from anywhere: python3 samples/make_default.py
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def num(v):
    """A float as the scene writer prints it (printf "%#g")."""
    return "%#g" % (v + 0.0)  # no "-0.00000"


# ---------------------------------------------------------------- texture

def write_brick_bmp(path, size=64):
    """A 24-bit bottom-up Windows bitmap of a brick wall: rows of 16-pixel
    high bricks, every other row shifted by half a brick, grey mortar."""
    mortar = (170, 170, 160)
    pixels = []
    for y in range(size):  # y counts from the top of the image
        row = []
        course = y // 16
        for x in range(size):
            shift = 16 if course % 2 else 0
            in_mortar = y % 16 in (0, 1) or (x + shift) % 32 in (0, 1)
            if in_mortar:
                r, g, b = mortar
            else:
                # A little variation per brick so the pattern reads as bricks.
                brick = ((x + shift) // 32 + course * 3) % 4
                r, g, b = [(178, 60, 40), (160, 52, 36), (190, 74, 50), (150, 46, 30)][brick]
            row.append((r, g, b))
        pixels.append(row)
    row_bytes = size * 3
    pad = (4 - row_bytes % 4) % 4
    data = bytearray()
    for row in reversed(pixels):  # bottom-up
        for r, g, b in row:
            data += bytes((b, g, r))
        data += b"\0" * pad
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


# ---------------------------------------------------------------- geometry

class Mesh:
    def __init__(self, name):
        self.name = name
        self.vertices = []   # (x, y, z)
        self.normals = []    # (x, y, z), one per vertex
        self.uvs = []        # (u, v), one per vertex
        self.faces = []      # vertex index lists
        self.material = None  # (r, g, b, power, texture or None)

    def add_face(self, corners, normal, uvs=None):
        """corners: positions in the face's winding (clockwise seen from the
        front, the engine's front-face rule); one vertex per corner so that
        flat faces keep their own normal."""
        start = len(self.vertices)
        for i, p in enumerate(corners):
            self.vertices.append(p)
            self.normals.append(normal)
            self.uvs.append(uvs[i] if uvs else (0.0, 0.0))
        self.faces.append(list(range(start, start + len(corners))))

    def text(self):
        out = ["Mesh %s {" % self.name, " %d;" % len(self.vertices)]
        out += [" %s;%s;%s;%s" % (num(x), num(y), num(z), ";" if i == len(self.vertices) - 1 else ",")
                for i, (x, y, z) in enumerate(self.vertices)]
        out.append(" %d;" % len(self.faces))
        out += [" %d;%s;%s" % (len(f), ",".join(map(str, f)), ";" if i == len(self.faces) - 1 else ",")
                for i, f in enumerate(self.faces)]
        out += [" MeshNormals {", "  %d;" % len(self.normals)]
        out += ["  %s;%s;%s;%s" % (num(x), num(y), num(z), ";" if i == len(self.normals) - 1 else ",")
                for i, (x, y, z) in enumerate(self.normals)]
        out.append("  %d;" % len(self.faces))
        out += ["  %d;%s;%s" % (len(f), ",".join(map(str, f)), ";" if i == len(self.faces) - 1 else ",")
                for i, f in enumerate(self.faces)]
        out.append(" }")
        out += [" MeshTextureCoords {", "  %d;" % len(self.uvs)]
        out += ["  %s;%s;%s" % (num(u), num(v), ";" if i == len(self.uvs) - 1 else ",")
                for i, (u, v) in enumerate(self.uvs)]
        out.append(" }")
        r, g, b, power, texture = self.material
        out += [" MeshMaterialList {", "  1;", "  %d;" % len(self.faces)]
        out += ["  0%s" % (";" if i == len(self.faces) - 1 else ",") for i in range(len(self.faces))]
        out += ["  Material {",
                "   %s;%s;%s;%s;;" % (num(r), num(g), num(b), num(1)),
                "   %s;" % num(power),
                "   %s;%s;%s;;" % (num(0.3), num(0.3), num(0.3)),
                "   %s;%s;%s;;" % (num(0), num(0), num(0))]
        if texture:
            out.append('   TextureFilename { "%s"; }' % texture)
        out += ["  }", " }", "}", ""]
        return "\n".join(out)


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


def face_normal(corners):
    # Left-handed coordinates: clockwise corners seen from the front give
    # (b - a) x (c - a) pointing towards the viewer.
    a, b, c = corners[0], corners[1], corners[2]
    return unit(cross(sub(b, a), sub(c, a)))


def oriented(corners, outward):
    """The corners in the order whose normal points along outward."""
    n = face_normal(corners)
    if sum(x * y for x, y in zip(n, outward)) < 0:
        corners = list(reversed(corners))
    return corners


def floor_mesh():
    m = Mesh("FloorMesh")
    s = 4.0
    corners = [(-s, -s, 0.0), (s, -s, 0.0), (s, s, 0.0), (-s, s, 0.0)]
    uvs = {(-s, -s): (0.0, 4.0), (s, -s): (4.0, 4.0), (s, s): (4.0, 0.0), (-s, s): (0.0, 0.0)}
    corners = oriented(corners, (0, 0, 1))
    m.add_face(corners, (0.0, 0.0, 1.0), [uvs[(p[0], p[1])] for p in corners])
    m.material = (0.9, 0.9, 0.9, 10.0, "brick.bmp")
    return m


def box_faces(m, half):
    for axis in range(3):
        for sign in (-1.0, 1.0):
            outward = [0.0, 0.0, 0.0]
            outward[axis] = sign
            u_axis, v_axis = [a for a in range(3) if a != axis]
            corners = []
            for du, dv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis] = sign * half
                p[u_axis] = du * half
                p[v_axis] = dv * half
                corners.append(tuple(p))
            m.add_face(oriented(corners, outward), tuple(outward))


def cube_mesh():
    m = Mesh("CubeMesh")
    box_faces(m, 0.75)
    m.material = (0.85, 0.2, 0.15, 20.0, None)
    return m


def pyramid_mesh():
    m = Mesh("PyramidMesh")
    h, s = 2.0, 1.0
    base = [(-s, -s, 0.0), (s, -s, 0.0), (s, s, 0.0), (-s, s, 0.0)]
    top = (0.0, 0.0, h)
    m.add_face(oriented(base, (0, 0, -1)), (0.0, 0.0, -1.0))
    for i in range(4):
        a, b = base[i], base[(i + 1) % 4]
        mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, 0.0)
        tri = oriented([a, b, top], mid)
        m.add_face(tri, face_normal(tri))
    m.material = (0.95, 0.8, 0.2, 30.0, None)
    return m


def column_mesh(sides=16, radius=0.6, height=2.5):
    """A cylinder standing on z = 0; its texture coordinates come from the
    cylinder wrap stored for it in the file."""
    m = Mesh("ColumnMesh")
    ring = [(radius * math.cos(2 * math.pi * i / sides), radius * math.sin(2 * math.pi * i / sides))
            for i in range(sides)]
    for i in range(sides):
        (x0, y0), (x1, y1) = ring[i], ring[(i + 1) % sides]
        quad = [(x0, y0, 0.0), (x1, y1, 0.0), (x1, y1, height), (x0, y0, height)]
        mid = ((x0 + x1) / 2, (y0 + y1) / 2, 0.0)
        quad = oriented(quad, mid)
        m.add_face(quad, unit(mid))
    top = [(x, y, height) for x, y in ring]
    m.add_face(oriented(top, (0, 0, 1)), (0.0, 0.0, 1.0))
    m.material = (1.0, 1.0, 1.0, 15.0, "brick.bmp")
    return m


# ---------------------------------------------------------------- frames

def matrix_text(rows):
    lines = []
    for i, row in enumerate(rows):
        vals = [num(v) for v in row]
        if i < 3:
            lines.append(",".join(vals) + ",")
        else:
            lines.append(",".join(vals[:3]) + "," + vals[3] + ";;")
    return "\n".join(lines)


def translation(x, y, z, rot_z=0.0):
    c, s = math.cos(rot_z), math.sin(rot_z)
    return [[c, s, 0, 0], [-s, c, 0, 0], [0, 0, 1, 0], [x, y, z, 1]]


def looking(position, direction, up_hint=(0.0, 0.0, 1.0)):
    """A frame at position whose +z axis points along direction (rows are
    the frame's axes in its parent's coordinates)."""
    z = unit(direction)
    x = unit(cross(up_hint, z))
    y = cross(z, x)
    return [list(x) + [0], list(y) + [0], list(z) + [0], list(position) + [1]]


def frame_text(name, matrix, meshes=(), children=()):
    out = ["Frame %s {" % name, "FrameTransformMatrix {", matrix_text(matrix), "}"]
    out += [m.text() for m in meshes]
    for child in children:
        out.append(child)
    out.append("}")
    return "\n".join(out)


# ---------------------------------------------------------------- templates

STANDARD_TEMPLATES = [
    ("Header", "3D82AB43-62DA-11cf-AB39-0020AF71E433", ["WORD major;", "WORD minor;", "DWORD flags;"]),
    ("Vector", "3D82AB5E-62DA-11cf-AB39-0020AF71E433", ["FLOAT x;", "FLOAT y;", "FLOAT z;"]),
    ("Coords2d", "F6F23F44-7686-11cf-8F52-0040333594A3", ["FLOAT u;", "FLOAT v;"]),
    ("Matrix4x4", "F6F23F45-7686-11cf-8F52-0040333594A3", ["array FLOAT matrix[16];"]),
    ("ColorRGBA", "35FF44E0-6C7C-11cf-8F52-0040333594A3",
     ["FLOAT red;", "FLOAT green;", "FLOAT blue;", "FLOAT alpha;"]),
    ("ColorRGB", "D3E16E81-7835-11cf-8F52-0040333594A3", ["FLOAT red;", "FLOAT green;", "FLOAT blue;"]),
    ("IndexedColor", "1630B820-7842-11cf-8F52-0040333594A3", ["DWORD index;", "ColorRGBA indexColor;"]),
    ("Boolean", "4885AE61-78E8-11cf-8F52-0040333594A3", ["WORD truefalse;"]),
    ("Boolean2d", "4885AE63-78E8-11cf-8F52-0040333594A3", ["Boolean u;", "Boolean v;"]),
    ("MaterialWrap", "4885AE60-78E8-11cf-8F52-0040333594A3", ["Boolean u;", "Boolean v;"]),
    ("TextureFilename", "A42790E1-7810-11cf-8F52-0040333594A3", ["STRING filename;"]),
    ("Material", "3D82AB4D-62DA-11cf-AB39-0020AF71E433",
     ["ColorRGBA faceColor;", "FLOAT power;", "ColorRGB specularColor;", "ColorRGB emissiveColor;", "[...]"]),
    ("MeshFace", "3D82AB5F-62DA-11cf-AB39-0020AF71E433",
     ["DWORD nFaceVertexIndices;", "array DWORD faceVertexIndices[nFaceVertexIndices];"]),
    ("MeshFaceWraps", "4885AE62-78E8-11cf-8F52-0040333594A3",
     ["DWORD nFaceWrapValues;", "Boolean2d faceWrapValues;"]),
    ("MeshTextureCoords", "F6F23F40-7686-11cf-8F52-0040333594A3",
     ["DWORD nTextureCoords;", "array Coords2d textureCoords[nTextureCoords];"]),
    ("MeshMaterialList", "F6F23F42-7686-11cf-8F52-0040333594A3",
     ["DWORD nMaterials;", "DWORD nFaceIndexes;", "array DWORD faceIndexes[nFaceIndexes];", "[Material]"]),
    ("MeshNormals", "F6F23F43-7686-11cf-8F52-0040333594A3",
     ["DWORD nNormals;", "array Vector normals[nNormals];", "DWORD nFaceNormals;",
      "array MeshFace faceNormals[nFaceNormals];"]),
    ("MeshVertexColors", "1630B821-7842-11cf-8F52-0040333594A3",
     ["DWORD nVertexColors;", "array IndexedColor vertexColors[nVertexColors];"]),
    ("Mesh", "3D82AB44-62DA-11cf-AB39-0020AF71E433",
     ["DWORD nVertices;", "array Vector vertices[nVertices];", "DWORD nFaces;",
      "array MeshFace faces[nFaces];", "[...]"]),
    ("FrameTransformMatrix", "F6F23F41-7686-11cf-8F52-0040333594A3", ["Matrix4x4 frameMatrix;"]),
    ("Frame", "3D82AB46-62DA-11cf-AB39-0020AF71E433", ["[...]"]),
]

EXTENSION_TEMPLATES = [
    ("QR_Light", "F3BBF980-7B14-11d1-BFE2-444553540000",
     [("STRING", "FrameName"), ("STRING", "EnableFrameName"), ("BYTE", "LightType"),
      ("Vector", "Attenuation"), ("ColorRGB", "Color"), ("DOUBLE", "Penumbra"), ("DOUBLE", "Range")]),
    ("QR_Wrap", "2557EAA0-35E4-11D2-AB8B-444553540000",
     [("STRING", "BuilderName"), ("STRING", "RefFrameName"), ("BYTE", "WrapType"),
      ("Vector", "Origin"), ("Vector", "Direction"), ("Vector", "Up"), ("FLOAT", "OriginU"),
      ("FLOAT", "OriginV"), ("FLOAT", "ScaleU"), ("FLOAT", "ScaleV")]),
]


def templates_text():
    out = []
    for name, guid, members in STANDARD_TEMPLATES:
        out += ["template %s {" % name, " <%s>" % guid] + [" " + m for m in members] + ["}", ""]
    out.append("#Templates for Quorrel")
    for name, guid, members in EXTENSION_TEMPLATES:
        out += ["template %s {" % name, " <%s>" % guid]
        out += [" %-9s%s;" % (t, n) for t, n in members]
        out += ["}", ""]
    return "\n".join(out)


def light_text(name, frame, enable, kind, attenuation, rgb, penumbra, rng):
    return "\n".join([
        "QR_Light %s {" % name,
        ' "%s";' % frame,
        ' "%s";' % enable,
        " %d;" % kind,
        " %s; %s; %s;;" % tuple(num(a) for a in attenuation),
        " %s; %s; %s;;" % tuple(num(c) for c in rgb),
        " %s;" % num(penumbra),
        " %s;" % num(rng),
        "}", ""])


def wrap_text(builder, kind, origin, direction, up, ou, ov, su, sv):
    return "\n".join([
        "QR_Wrap %s {" % builder,
        ' "";',
        " %d;" % kind,
        " %s; %s; %s;;" % tuple(num(v) for v in origin),
        " %s; %s; %s;;" % tuple(num(v) for v in direction),
        " %s; %s; %s;;" % tuple(num(v) for v in up),
        " %s; %s;" % (num(ou), num(ov)),
        " %s; %s;" % (num(su), num(sv)),
        "}", ""])


# ---------------------------------------------------------------- scene

def scene_text():
    # Meshes and frames have distinct names: the wrap record finds its
    # builder by name, and a frame of the same name could be found instead.
    # The meshes stand inside their frames: a mesh at the top level of the
    # file would also be loaded as a visual of the frame the file is loaded
    # into.
    identity = translation(0, 0, 0)
    frames = frame_text("The_Scene", identity, children=[
        frame_text("Floor", identity, [floor_mesh()]),
        frame_text("Cube", translation(-1.8, -1.5, 0.75, math.radians(30)), [cube_mesh()]),
        frame_text("Pyramid", translation(1.8, -1.2, 0.0, math.radians(15)), [pyramid_mesh()]),
        frame_text("Column", translation(0.2, 2.0, 0.0), [column_mesh()]),
        frame_text("Lamp", translation(0.0, 0.0, 4.5)),
        frame_text("Sun", looking((6.0, -4.0, 8.0), (-0.45, 0.35, -1.0))),
    ])
    lights = [
        light_text("SunLight", "Sun", "", 3, (1, 0, 0), (0.9, 0.85, 0.75), 0.5, 256),
        light_text("LampLight", "Lamp", "", 1, (1, 0.05, 0), (0.6, 0.6, 0.7), 0.5, 20),
    ]
    # A cylinder wrap around the column's axis (its z axis), the brick image
    # going round twice and repeating every 1.25 units upwards.
    wraps = [wrap_text("ColumnMesh", 1, (0, 0, 0), (0, 0, 1), (0, 1, 0), 0, 0, 2, 0.8)]
    parts = ["xof 0302txt 0064", templates_text(), "Header {1; 0; 1;}"]
    parts += [frames, "#Additional data for Quorrel:"]
    parts += lights + wraps
    return "\n".join(parts)


def main():
    os.makedirs(os.path.join(HERE, "Textures"), exist_ok=True)
    write_brick_bmp(os.path.join(HERE, "Textures", "brick.bmp"))
    with open(os.path.join(HERE, "Default.x"), "w", newline="\r\n") as f:
        f.write(scene_text())


if __name__ == "__main__":
    main()
