#include "xfile/KeywordSkipper.h"

#include <cstring>

namespace {

constexpr char kStops[4] = {'Q', 't', '/', '#'};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Each stop character is searched for again only once the cursor has passed
// where it was last found, so a pass costs four memchr scans of the text.
const char* TKeywordSkipper::NextStop(const char* from) {
    const char* first = end_;
    for (int i = 0; i < 4; ++i) {
        if (next_[i] < from) {
            const void* hit = std::memchr(from, kStops[i], static_cast<std::size_t>(end_ - from));
            next_[i] = hit ? static_cast<const char*>(hit) : end_;
        }
        if (next_[i] < first) first = next_[i];
    }
    return first;
}

void TKeywordSkipper::SkipPlainTokens(TTextCursor& c) {
    const char* from = c.pos;
    if (from >= end_) return;
    const char* stop = NextStop(from);
    if (stop == end_) {
        c.pos = end_;
        return;
    }
    const bool keywordStart = (*stop == 'Q' || *stop == 't') && (stop == from || IsSpace(stop[-1]));
    if (keywordStart) {
        c.pos = stop;
        return;
    }
    // A comment character, or a letter inside a word: the passes read the
    // word it belongs to (it may run on over a comment) from its start.
    const char* start = stop;
    while (start > from && !IsSpace(start[-1])) --start;
    c.pos = start;
}
