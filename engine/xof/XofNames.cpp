/*
 * Turns engine object names into tokens a written X file can hold, and gives each named object one
 * name that no other object in the table shares, ignoring ASCII case. XofSafeName rewrites a
 * single name. XofNameTable::NameOf caches each result per object in names_ and keeps its
 * lower-cased form in taken_, so a later object whose safe name collides gets a numeric suffix
 * instead.
 */
#include "engine/XofNames.h"

#include <cstring>

#include "engine/Object.h"

namespace {

// The record reader keeps 255 characters of a token, and a quoted name's
// token holds its two quotes.
constexpr std::size_t kMaxName = 253;

bool IsDelimiter(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || std::strchr(" ,;{}\"<>#/", c) != nullptr;
}

bool StartsLikeNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

std::string XofSafeName(std::string_view name) {
    std::string out;
    if (name.empty()) return out;
    // A name that begins with a digit, a sign or '.' gets a leading '_' so it cannot read as a
    // number: "3ds" becomes "_3ds".
    if (StartsLikeNumber(name.front())) out.push_back('_');
    for (char c : name) out.push_back(IsDelimiter(c) ? '_' : c);
    if (out == "template" || out == "QR_Light" || out == "QR_Wrap") out.push_back('_');
    // The added '_' prefix and suffix count toward the limit, so the cut can fall inside the
    // original text.
    if (out.size() > kMaxName) out.resize(kMaxName);
    return out;
}

const std::string* XofNameTable::Find(const IDirect3DRMObject* object) const {
    auto it = names_.find(object);
    return it == names_.end() ? nullptr : &it->second;
}

const std::string& XofNameTable::NameOf(IDirect3DRMObject* object) {
    if (!object) return empty_;
    if (const std::string* known = Find(object)) return *known;
    std::string name = XofSafeName(object->Name());
    // An object whose name is empty stays unnamed and is not cached, so each later call computes
    // its name again.
    if (name.empty()) return empty_;
    // The comparison uses the lower-cased form, so "Box" and "box" collide. The first free suffix
    // from _2 upward is taken: a second "Box" becomes "Box_2" and a third becomes "Box_3".
    if (taken_.count(Lower(name))) {
        for (unsigned n = 2;; ++n) {
            std::string suffix(1, '_');  // appended, not "_" + ...: GCC 12 warns falsely on that
            suffix += std::to_string(n);
            // The base is shortened so that the base plus the suffix still fits within kMaxName.
            std::string candidate = name.substr(0, kMaxName - suffix.size()) + suffix;
            if (!taken_.count(Lower(candidate))) {
                name = std::move(candidate);
                break;
            }
        }
    }
    taken_.insert(Lower(name));
    return names_.emplace(object, std::move(name)).first->second;
}
