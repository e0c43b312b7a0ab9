#pragma once
// Deciding cheaply whether a scene file can hold a light or wrap record, so
// that opening a file without any costs one read of it by the engine plus
// one fast scan, not a second read into memory and a tokenizer pass.
//
// The record passes read the raw bytes of any file (text, binary or
// compressed) and start a record at a token that reads QR_Light or QR_Wrap.
// Such a token is either those letters in a row, or a leading part of them
// ("Q", "QR_", "QR_Li", ...) followed by a comment character, after which
// the token goes on past the comment. The scan looks for exactly those two
// shapes, so it never skips a file the passes would find a record in.
#include <future>
#include <string>
#include <string_view>

#include "engine/Engine.h"

// True when bytes contain QR_Light or QR_Wrap, or a leading part of either
// followed by '/' or '#'.
bool MayHoldRecords(std::string_view bytes);

// The same test over a file, read in large pieces with a buffer of fixed
// size; *mayHold tells the answer. D3DRMERR_FILENOTFOUND when the file
// cannot be opened, D3DRMERR_BADFILE on a read error.
HRESULT ScanForRecords(const char* path, bool* mayHold);

// ScanForRecords run beside the caller, on a thread of its own (or, when no
// thread can be made, when the result is waited for), so that a load of the
// same file can run meanwhile. `mayHold` must outlive the future.
std::future<HRESULT> StartRecordScan(const char* path, bool* mayHold);

// The whole file into text. D3DRMERR_FILENOTFOUND when it cannot be opened,
// D3DRMERR_BADFILE on a read error or when it does not fit in memory.
HRESULT ReadFileText(const char* path, std::string& text);
