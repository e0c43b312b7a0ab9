#pragma once
// The lights and texture wraps a scene file carries in its own records, as
// the editor re-creates them when it opens the file.
#include <string>
#include <vector>

#include "engine/Engine.h"

struct SceneLight {
    std::string frame;  // the frame the light hangs on
    D3DRMLIGHTTYPE type;
    D3DCOLOR color;
    D3DVALUE range;
};

struct SceneWrap {
    std::string object;  // the mesh builder the wrap belongs to
    D3DRMWRAPTYPE type;
};

struct SceneExtras {
    std::vector<SceneLight> lights;
    std::vector<SceneWrap> wraps;
};

// Opens path as the editor opens a scene and lists the lights below the
// scene frame and the wraps on its mesh builders. mayHoldRecords is what
// the record scan (RecordScan.h) says of the file: a file that cannot hold
// a light or wrap record gives an empty result without a second load.
HRESULT ReadSceneExtras(const char* path, bool mayHoldRecords, SceneExtras* out);

const char* LightTypeName(D3DRMLIGHTTYPE type);
const char* WrapTypeName(D3DRMWRAPTYPE type);
