#pragma once
// The pieces of a saved scene file that do not depend on the walk over the
// hierarchy: the template blocks, a frame's transform, and the light and
// wrap records. Every line ends with CR LF; numbers as AppendXofFloat.
#include <string>

#include "engine/Engine.h"

struct TWrap;

// The standard templates of the file format, each followed by an empty line.
void AppendStandardTemplates(std::string& out);
// The QR_Light and QR_Wrap templates, each followed by an empty line.
void AppendExtensionTemplates(std::string& out);

// "FrameTransformMatrix {", the sixteen values row by row (the last one
// ended by ";;"), "}".
void AppendTransformBlock(std::string& out, const D3DRMMATRIX4D matrix);

// One QR_Light data object for light, placed on the frame frameName and
// lit only below enableName ("" for no enable frame).
void AppendLightRecord(std::string& out, const std::string& lightName, const std::string& frameName,
                       const std::string& enableName, IDirect3DRMLight& light);

// One QR_Wrap data object: the wrap of the builder builderName, relative
// to the frame refName ("" for none).
void AppendWrapRecord(std::string& out, const std::string& builderName, const std::string& refName,
                      const TWrap& wrap);
