#pragma once
// Shared pieces of the X-file reader: the failure it raises internally and
// the limits it enforces on untrusted input.
#include <cstdint>
#include <string>

#include "engine/Result.h"

namespace xof {

// Raised inside the reader and writer only; the public entry points turn it
// into an HRESULT and a message (no exception leaves the engine).
struct XofFailure {
    HRESULT result;
    std::string message;
};

[[noreturn]] void Fail(HRESULT result, std::string message);
// Fails with `result` and `message` when an engine call failed; an engine
// call that ran out of memory fails as an allocation inside the reader does.
void CheckEngineCall(HRESULT engineResult, HRESULT result, const char* message);

// Limits on untrusted input.
constexpr std::size_t kMaxNameLength = 1024;       // object and template names
constexpr std::size_t kMaxStringLength = 32768;    // quoted strings (texture file names)
constexpr int kMaxDepth = 256;                     // nesting of data objects
constexpr std::uint32_t kMszipBlockMax = 32768;    // inflated bytes of one compressed block
constexpr std::uint64_t kMaxInflatedTotal = 1ull << 30;  // inflated bytes of one file
// Deflate cannot expand input by more than about 1032:1; a declared size
// beyond that is a lie and is refused before anything is inflated.
constexpr std::uint64_t kMaxDeflateRatio = 1100;

enum class Encoding { Text, Binary };

// The 16-byte file header.
struct XofHeader {
    Encoding encoding = Encoding::Text;
    bool compressed = false;
    int floatBits = 32;
    int major = 3, minor = 2;
};

}  // namespace xof
