#pragma once
// The render states the setup dialog can force, with the values offered for
// each, as "NAME=NUMBER" texts; and the editing rules of the list of forced
// states ("TYPENAME=VALUE" lines, at most one per type name).
#include <string>
#include <vector>

struct RenderStateType {
    std::string row;                  // e.g. "D3DRENDERSTATE_CULLMODE=22"
    std::vector<std::string> values;  // e.g. "D3DCULL_NONE=1"; "(def)" marks the default
};

// The four types in the order the type list shows them.
const std::vector<RenderStateType>& RenderStateTable();

// The part of "NAME=VALUE" before the first '=' (the whole text without one).
std::string NamePart(const std::string& text);
// The part after the first '=' (empty without one).
std::string ValuePart(const std::string& text);
// The value part of the first row named name; empty when there is none.
std::string ValueOfName(const std::vector<std::string>& rows, const std::string& name);
// The render-state type number of a type name, or -1 for a name not in the table.
int RenderStateTypeOf(const std::string& typeName);

// Add: the line of typeName gets value (appended when the type has no line);
// an empty value deletes the type's first line; an empty typeName changes
// nothing.
void SetRenderStateLine(std::vector<std::string>& lines, const std::string& typeName,
                        const std::string& value);
