#pragma once
// Saving frames and scenes as text X files ("xof 0302txt 0064"): the frames
// with their transforms, every mesh builder's text from the engine's mesh
// writer (named builders once at the top level and referred to as {name}),
// and, in scene files, the lights and texture wraps as QR_Light and QR_Wrap
// data objects (the layouts are in xfile/SceneReader.h, which reads them).
//
// Names are written as XofSafeName makes them (engine/XofNames.h), unique per
// kind of object within the file, so every reference and record finds its
// object again. The file is written beside the target as its text is made
// (a mesh's text straight from the engine's writer, never held whole) and
// replaces the target only when everything was written: a failed save
// leaves the old file as it was and no new file behind.
#include <string>
#include <vector>

#include "engine/Engine.h"

struct TSaveReport {
    std::string message;               // why the save failed; empty on success
    std::vector<std::string> leftOut;  // what the saved file does not keep
};

// D3DRMERR_BADVALUE without a frame or a file name (nothing is written).
// The format is not used: scene files are always text. Otherwise D3DRM_OK,
// or the first failure: an engine call, or the file that cannot be written
// (D3DRMERR_BADFILE, report->message names the path and the reason), or
// D3DRMERR_BADALLOC when the file's text does not fit in memory.
HRESULT SaveSceneFile(IDirect3DRMFrame* frame, const char* fileName, D3DRMXOFFORMAT format,
                      D3DRMSAVEOPTIONS options, TSaveReport* report = nullptr);

// The frame and its hierarchy without lights and wraps. Without a frame or
// a file name: D3DRM_OK and nothing is written; a format other than
// D3DRMXOF_TEXT: D3DRMERR_NOTDONEYET and nothing is written. Otherwise as
// SaveSceneFile.
HRESULT SaveFrameFile(IDirect3DRMFrame* frame, const char* fileName, D3DRMXOFFORMAT format,
                      D3DRMSAVEOPTIONS options, TSaveReport* report = nullptr);

// The text either call would write, without writing it. scene: with the
// extension data. D3DRMERR_BADVALUE without a frame or out;
// D3DRMERR_BADALLOC when the text does not fit in memory.
HRESULT WriteSceneText(IDirect3DRMFrame* frame, D3DRMSAVEOPTIONS options, bool scene, std::string* out,
                       TSaveReport* report = nullptr);
