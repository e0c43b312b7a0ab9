/*
 * Holds the fixed table of forceable render states and the string helpers that split "NAME=VALUE"
 * texts, look up a type's number by name and edit the list of forced-state lines. Table rows,
 * value texts and forced-state lines share that one form, so NamePart and ValuePart serve all
 * three.
 */
#include "dxenum/RenderStateTable.h"

#include <algorithm>
#include <charconv>

const std::vector<RenderStateType>& RenderStateTable() {
    // A function-local static, built on the first call and shared by every later caller.
    static const std::vector<RenderStateType> table = {
        {"D3DRENDERSTATE_CULLMODE=22", {"D3DCULL_NONE=1", "D3DCULL_CW=2", "D3DCULL_CCW(def)=3"}},
        {"D3DRENDERSTATE_ZENABLE=7", {"TRUE=1", "FALSE(def)=0"}},
        {"D3DRENDERSTATE_ZWRITEENABLE=14", {"TRUE(def)=1", "FALSE=0"}},
        {"D3DRENDERSTATE_ZFUNC=23",
         {"D3DCMP_NEVER=1", "D3DCMP_LESS=2", "D3DCMP_EQUAL=3", "D3DCMP_LESSEQUAL(def)=4",
          "D3DCMP_GREATER=5", "D3DCMP_NOTEQUAL=6", "D3DCMP_GREATEREQUAL=7", "D3DCMP_ALWAYS=8"}},
    };
    return table;
}

std::string NamePart(const std::string& text) { return text.substr(0, text.find('=')); }

std::string ValuePart(const std::string& text) {
    const auto eq = text.find('=');
    return eq == std::string::npos ? std::string() : text.substr(eq + 1);
}

std::string ValueOfName(const std::vector<std::string>& rows, const std::string& name) {
    // Names compare whole, marker included: the default cull value is found under
    // "D3DCULL_CCW(def)", not "D3DCULL_CCW".
    for (const std::string& row : rows)
        if (NamePart(row) == name) return ValuePart(row);
    return {};
}

int RenderStateTypeOf(const std::string& typeName) {
    for (const RenderStateType& t : RenderStateTable()) {
        if (NamePart(t.row) != typeName) continue;
        const std::string number = ValuePart(t.row);
        int type = -1;
        // type stays -1 when the number part does not parse; "D3DRENDERSTATE_ZFUNC" gives 23.
        std::from_chars(number.data(), number.data() + number.size(), type);
        return type;
    }
    return -1;
}

void SetRenderStateLine(std::vector<std::string>& lines, const std::string& typeName,
                        const std::string& value) {
    if (typeName.empty()) return;
    auto line = std::find_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return NamePart(l) == typeName; });
    // Only the first line with the name is touched, whether it is erased or replaced.
    if (value.empty()) {
        if (line != lines.end()) lines.erase(line);
    } else if (line != lines.end()) {
        *line = typeName + "=" + value;
    } else {
        lines.push_back(typeName + "=" + value);
    }
}
