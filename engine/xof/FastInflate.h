#pragma once
// A raw-deflate decoder for one MSZIP block, inflating straight into the
// caller's buffer with the block's history lying just before it, so back
// references read the history in place (no dictionary copy, no sliding
// window). It only ever succeeds on streams zlib also accepts with the same
// result; anything it does not like (corrupt data, wrong size, cut-off
// input) makes it return false, and the caller falls back to zlib, which
// then names the problem.
#include <cstddef>

namespace xof {

// Inflates [in, in + inLen) to exactly outLen bytes at out; the historyLen
// bytes before out are the dictionary. True only when the final deflate
// block ends with exactly outLen bytes written and every reference was valid.
bool FastInflate(const unsigned char* in, std::size_t inLen, unsigned char* out, std::size_t outLen,
                 std::size_t historyLen);

}  // namespace xof
