#pragma once
// Lets the record passes move over the bulk of a scene file (mesh numbers)
// at memchr speed instead of token by token, with the same result: between
// two keyword tokens, only the letters that begin a keyword ('Q' of QR_Light
// and QR_Wrap, 't' of template) and the comment characters can change what
// the passes read; the tokens before the first of them are plain words that
// the passes would read and drop.
#include "xfile/SceneReader.h"

class TKeywordSkipper {
public:
    explicit TKeywordSkipper(const TTextCursor& text) : end_(text.end) {}

    // cursor stands where the passes read their next keyword token. Moves
    // it to the start of the first token that may matter (or to the end of
    // the text), which the passes then read as before.
    void SkipPlainTokens(TTextCursor& cursor);

private:
    // The first of the stop characters at or after from, or the end.
    const char* NextStop(const char* from);

    const char* end_;
    const char* next_[4] = {};  // where each stop character was last found
};
