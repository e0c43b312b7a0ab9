#pragma once
// Loading a scene file: the engine loads the frames and meshes; then, when
// a quick scan finds that the file may hold them, the same file is read
// again as text to re-create the lights (QR_Light data objects) and texture
// wraps (QR_Wrap data objects) that the program stores there, on the
// objects just loaded, found by name.
//
// Record layouts, each field ended by ';' (names are data object names,
// strings are double-quoted):
//   QR_Light <light name> { "<frame>"; "<enable frame>"; <type>;
//     <constant>; <linear>; <quadratic>;; <red>; <green>; <blue>;;
//     <penumbra>; <range>; }
//   QR_Wrap <builder name> { "<reference frame>"; <type>; <ox>; <oy>; <oz>;;
//     <dx>; <dy>; <dz>;; <ux>; <uy>; <uz>;; <ou>; <ov>; <su>; <sv>; }
// "/" and "#" start comments that run to the end of the line, anywhere.
// Whitespace inside names and strings is dropped.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/Engine.h"
#include "xfile/RecordTargets.h"

// A read position in the text of a scene file.
struct TTextCursor {
    const char* pos = nullptr;
    const char* end = nullptr;
    explicit TTextCursor(std::string_view text) : pos(text.data()), end(text.data() + text.size()) {}
    bool AtEnd() const { return pos >= end; }
};

// Reads one token, skipping whitespace and comments before it; false when
// the text has no further token. With a delimiter the token runs to it
// (whitespace inside is dropped, the delimiter is consumed); without one it
// runs to the next whitespace character. At most limit - 1 characters are
// stored (limit 0: no limit); the rest of a longer token is consumed and
// dropped. buffer may be null. delimited, when given, tells whether the
// token ended on its delimiter (rather than at the end of the text).
bool NextToken(TTextCursor& cursor, std::string* buffer, std::size_t limit, char delimiter,
               bool* delimited = nullptr);

// Moves past the '}' that closes the block the cursor is in. Braces inside
// comments do not count.
void SkipBlock(TTextCursor& cursor);

// One pass each over the text from the cursor: every QR_Light record adds
// a light to the frame it names; every QR_Wrap record gives the object it
// names a wrap (TAppData / TWrap) and applies it. targets resolves the
// names; records whose names do not resolve are dropped. A record without
// its closing brace gives D3DRMERR_BADFILE and ends the pass; otherwise
// D3DRM_OK.
HRESULT ReadLights(TTextCursor& cursor, const TRecordTargets& targets);
HRESULT ReadWraps(TTextCursor& cursor, const TRecordTargets& targets);

// Both passes over a file's text with a root object of their own, names
// resolved below scope first (null: process-wide only); the wraps are not
// read after a failed light pass. An exception inside gives
// D3DRMERR_BADFILE.
HRESULT ReadSceneExtensions(std::string_view text, IDirect3DRMFrame* scope = nullptr);

// Loads fileName into frame with the engine (callback: the texture callback,
// or null), then reads the lights and wraps, their names resolved below
// frame first. D3DRMERR_BADVALUE for a null frame or name; the engine's
// result when its load fails (nothing more is read); otherwise the result of
// ReadSceneExtensions. A file that cannot hold a record (see
// RecordScan.h) is not read a second time. What the engine loaded stays
// in every case.
HRESULT LoadSceneFile(IDirect3DRMFrame* frame, const char* fileName,
                      D3DRMLOADTEXTURECALLBACK callback);
