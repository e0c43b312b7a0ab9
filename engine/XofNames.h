#pragma once
// The one rule for every name a text X file holds: object names, {name}
// references, material names and the names in the scene writer's light and
// wrap records. A saved name must come back as the same single token from
// every reader of the file: the engine's X-file reader and the record reader
// of the scene files, which stops a name at white space, at the file
// format's delimiters and at the comment characters, keeps 255 characters
// of a token (two of them the quotes of a quoted name), and takes the words
// "template", "QR_Light" and "QR_Wrap" wherever they stand.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

class IDirect3DRMObject;

// name as one token: control characters, white space, the delimiters
// , ; { } " < > and the comment characters # and / become '_'; a name that
// would read as a number ("1st", "-x", ".5") gets a leading '_'; the words
// "template", "QR_Light" and "QR_Wrap" get a trailing '_'; the result is cut
// to 253 bytes. Other bytes (letters, digits, '_', '-', '.', UTF-8 and other
// 8-bit text) are kept, so a name that is already safe is unchanged, and
// XofSafeName of a safe name is that name. An empty name stays empty.
std::string XofSafeName(std::string_view name);

// The names of the objects of one file, per kind of object: each object
// keeps the name it was first given, and two objects of a kind never share
// a name, also ignoring letter case (references are case-sensitive, while a
// user's "Box" and "box" must not be taken for each other by any reader).
// Unnamed objects stay unnamed and are not tracked.
class XofNameTable {
public:
    // The object's name in the file, made on first use: its safe name, or
    // that name with "_2", "_3", ... when another object took it already.
    const std::string& NameOf(IDirect3DRMObject* object);
    // The name given earlier, or null.
    const std::string* Find(const IDirect3DRMObject* object) const;

private:
    std::unordered_map<const IDirect3DRMObject*, std::string> names_;
    std::unordered_set<std::string> taken_;  // lower-case
    std::string empty_;
};
