#pragma once
// The names the scene writer puts in a file. A name must come back as the
// same single token from both readers of the file: the engine's X-file
// reader (object names and {name} references) and the reader of the light
// and wrap records. Each saved name is therefore made safe (XofSafeName),
// and names that the readers would confuse are made unique within a save.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

class IDirect3DRMObject;

// name as one token of a text X file: whitespace, the file format's
// delimiters (, ; { } " < >) and the comment characters # and / become '_',
// a name that would read as a number ("1st", "-x", ".5") gets a leading '_',
// the words the record reader looks for ("template", "QR_Light", "QR_Wrap")
// get a trailing '_', and the result is cut to 253 bytes, so that the
// record reader takes it whole also in double quotes. An empty name stays
// empty.
std::string XofSafeName(std::string_view name);

// The file names of the objects of one save, per kind of object: each
// object keeps the name it was first given, and two objects of a kind never
// share a name, also ignoring letter case (the engine's references are
// case-sensitive; a user's "Box" and "box" must not be taken for each other
// by any reader). Unnamed objects stay unnamed and are not tracked.
class TXofNameTable {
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
