#pragma once
// The failure prompt every tested engine call goes through.
#include <cstddef>
#include <string>

#include "engine/Result.h"

// The message is built in a buffer of this many characters (terminator
// included) and never overflows it.
constexpr std::size_t kFailureMessageSize = 1024;

// "<source> (<line>): <HResultText(hr)>\n<expression>\nDo you want to abort
// execution?". When the whole would not fit, the middle part is cut (at a
// UTF-8 character boundary) and marked with "...", so the closing question
// is always there. Null source or expression count as "".
std::string FailureMessage(const char* source, int line, HRESULT hr, const char* expression);

// Writes the message as one line on standard error, then asks through Ui()
// (caption "HRESULT Failure", Yes/No, exclamation icon). Yes ends the
// process at once with exit code 0 (Ui().Terminate); No returns, and the
// caller gives up the rest of its operation.
void ReportFailure(const char* source, int line, HRESULT hr, const char* expression);
