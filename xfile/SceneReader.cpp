#include "xfile/SceneReader.h"

#include <charconv>
#include <climits>
#include <exception>

#include "scene/Clear.h"
#include "scene/Wraps.h"
#include "xfile/KeywordSkipper.h"

namespace {

constexpr std::size_t kKeywordLimit = 10;  // keywords hold at most 9 characters
constexpr std::size_t kNameLimit = 256;    // names and strings at most 255

bool IsComment(char c) { return c == '/' || c == '#'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Moves to the line break that ends the comment's line (or the end).
void SkipComment(TTextCursor& c) {
    while (!c.AtEnd() && *c.pos != '\n') ++c.pos;
}

// Skips comments and whitespace; false when the text ends.
bool SkipFiller(TTextCursor& c) {
    while (!c.AtEnd() && (IsComment(*c.pos) || IsSpace(*c.pos))) {
        if (IsComment(*c.pos))
            SkipComment(c);
        else
            ++c.pos;
    }
    return !c.AtEnd();
}

// atof: the leading number of the text, 0 when there is none.
double ToDouble(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    double value = 0;
    if (std::from_chars(first, last, value).ec != std::errc()) return 0;
    return value;
}

// atol: the leading decimal integer, 0 when there is none; clamped to the
// 32-bit range instead of overflowing.
long ToLong(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range)
        return (first != last && *first == '-') ? INT_MIN : INT_MAX;
    if (ec != std::errc()) return 0;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<long>(value);
}

std::string Field(TTextCursor& c) {
    std::string token;
    NextToken(c, &token, 0, ';');
    return token;
}

float FloatField(TTextCursor& c) { return static_cast<float>(ToDouble(Field(c))); }

// A quoted string field: the token without its first and last characters.
std::string StringField(TTextCursor& c) {
    std::string token;
    NextToken(c, &token, kNameLimit, ';');
    return token.size() < 2 ? std::string() : token.substr(1, token.size() - 2);
}

std::string NameBeforeBrace(TTextCursor& c) {
    std::string name;
    NextToken(c, &name, kNameLimit, '{');
    return name;
}

bool ClosingBrace(TTextCursor& c) {
    bool delimited = false;
    return NextToken(c, nullptr, 0, '}', &delimited) && delimited;
}

// The next token the passes read between records.
bool NextKeyword(TTextCursor& c, TKeywordSkipper& skipper, std::string& keyword) {
    skipper.SkipPlainTokens(c);
    return NextToken(c, &keyword, kKeywordLimit, 0);
}

void SkipTemplate(TTextCursor& c) {
    NextToken(c, nullptr, 0, '{');
    SkipBlock(c);
}

struct LightRecord {
    std::string name, frameName, enableName;
    std::uint8_t type = 0;
    float attenuation[3] = {};
    float rgb[3] = {};
    float penumbra = 0, range = 0;
};

// The fields after the record's name, up to and including the closing
// brace. False when the brace is missing.
bool ReadLightFields(TTextCursor& c, LightRecord& r) {
    r.frameName = StringField(c);
    r.enableName = StringField(c);
    r.type = static_cast<std::uint8_t>(ToLong(Field(c)));
    for (float& a : r.attenuation) a = FloatField(c);
    Field(c);
    for (float& v : r.rgb) v = FloatField(c);
    Field(c);
    r.penumbra = FloatField(c);
    r.range = FloatField(c);
    return ClosingBrace(c);
}

void CreateLight(const TRecordTargets& targets, const LightRecord& r) {
    RefPtr<IDirect3DRMFrame> frame = targets.Frame(r.frameName);
    if (!frame) return;
    RefPtr<IDirect3DRMLight> light;
    if (FAILED(targets.Root()->CreateLightRGB(static_cast<D3DRMLIGHTTYPE>(r.type), r.rgb[0], r.rgb[1],
                                  r.rgb[2], light.Put())) ||
        !light)
        return;
    if (RefPtr<IDirect3DRMFrame> enable = targets.Frame(r.enableName))
            light->SetEnableFrame(enable.Get());
    light->SetConstantAttenuation(r.attenuation[0]);
    light->SetLinearAttenuation(r.attenuation[1]);
    light->SetQuadraticAttenuation(r.attenuation[2]);
    light->SetPenumbra(r.penumbra);
    light->SetRange(r.range);
    light->SetName(r.name.c_str());
    frame->AddLight(light.Get());
}

bool ReadWrapFields(TTextCursor& c, TWrap& w) {
    StringField(c);  // the reference frame's name: wraps read back have none
    w.type = static_cast<int>(ToLong(Field(c)));
    float* const groups[3][3] = {{&w.ox, &w.oy, &w.oz}, {&w.dx, &w.dy, &w.dz},
                                 {&w.ux, &w.uy, &w.uz}};
    for (auto& group : groups) {
        for (float* v : group) *v = FloatField(c);
        Field(c);
    }
    for (float* v : {&w.ou, &w.ov, &w.su, &w.sv}) *v = FloatField(c);
    return ClosingBrace(c);
}

// Gives object a TAppData (with its destroy callback) and a TWrap when it
// has none, then sets and applies the wrap.
void AttachWrap(IDirect3DRMObject* object, const TWrap& values) {
    TAppData* app = GetTAppData(object);
    if (!app) {
        app = new TAppData;
        object->SetAppData(reinterpret_cast<std::uintptr_t>(app));
        object->AddDestroyCallback(AppDataDestroy, nullptr);
    }
    if (!app->Wrap) app->Wrap = std::make_unique<TWrap>();
    app->Wrap->TakeValues(values);
    app->Wrap->Apply();
}

}  // namespace

bool NextToken(TTextCursor& c, std::string* buffer, std::size_t limit, char delimiter,
               bool* delimited) {
    if (buffer) buffer->clear();
    if (delimited) *delimited = false;
    if (!SkipFiller(c)) return false;
    std::size_t n = 0;
    while (!c.AtEnd()) {
        const char ch = *c.pos;
        if (delimiter ? ch == delimiter : IsSpace(ch)) {
            if (delimited && delimiter) *delimited = true;
            break;
        }
        if (IsComment(ch)) {
            if (!SkipFiller(c)) return false;
            continue;
        }
        ++c.pos;
        if (delimiter && IsSpace(ch)) continue;
        // Past the limit the token goes on but is no longer stored, so a long
        // name never spills into the fields after it.
        if (limit == 0 || n < limit - 1) {
            if (buffer) buffer->push_back(ch);
            ++n;
        }
    }
    if (!c.AtEnd()) ++c.pos;
    return true;
}

void SkipBlock(TTextCursor& c) {
    int depth = 1;
    for (;;) {
        while (!c.AtEnd() && IsComment(*c.pos)) SkipComment(c);
        if (c.AtEnd() || depth == 0) return;
        if (*c.pos == '}')
            --depth;
        else if (*c.pos == '{')
            ++depth;
        ++c.pos;
    }
}

HRESULT ReadLights(TTextCursor& c, const TRecordTargets& targets) {
    TKeywordSkipper skipper(c);
    std::string keyword;
    while (NextKeyword(c, skipper, keyword)) {
        if (keyword == "template") {
            SkipTemplate(c);
            continue;
        }
        if (keyword != "QR_Light") continue;
        LightRecord record;
        record.name = NameBeforeBrace(c);
        if (!ReadLightFields(c, record)) return D3DRMERR_BADFILE;
        CreateLight(targets, record);
    }
    return D3DRM_OK;
}

HRESULT ReadWraps(TTextCursor& c, const TRecordTargets& targets) {
    TWrap w;  // one record serves the whole pass
    TKeywordSkipper skipper(c);
    std::string keyword;
    while (NextKeyword(c, skipper, keyword)) {
        if (keyword == "template") {
            SkipTemplate(c);
            continue;
        }
        if (keyword != "QR_Wrap") continue;
        const std::string builderName = NameBeforeBrace(c);
        if (!ReadWrapFields(c, w)) return D3DRMERR_BADFILE;
        RefPtr<IDirect3DRMObject> object = targets.WrapObject(builderName);
        if (!object) continue;
        w.IObject = object.Get();
        AttachWrap(object.Get(), w);
    }
    return D3DRM_OK;
}

HRESULT ReadSceneExtensions(std::string_view text, IDirect3DRMFrame* scope) {
    try {
        RefPtr<IDirect3DRM> rm;
        HRESULT hr = Direct3DRMCreate(rm.Put());
        if (FAILED(hr)) return hr;
        const TRecordTargets targets(rm.Get(), scope);
        TTextCursor lights(text);
        hr = ReadLights(lights, targets);
        if (FAILED(hr)) return hr;
        TTextCursor wraps(text);
        return ReadWraps(wraps, targets);
    } catch (const std::exception&) {
        return D3DRMERR_BADFILE;
    }
}
