#pragma once
// Process-wide state shared by every root object: the named-object lookup,
// the texture search path, and the frames that Tick has work for.
#include <string>
#include <vector>

#include "engine/Object.h"

class IDirect3DRMFrame;

namespace registry {

// Named objects. Objects register under their current name (an empty name is
// not registered) and leave when renamed or destroyed.
void Rename(IDirect3DRMObject* object, const std::string& oldName, const std::string& newName);
// The most recently named live object with this exact name, borrowed; null
// when none.
IDirect3DRMObject* FindNamed(const std::string& name);

// Texture search path, in order.
std::vector<std::string> SearchPath();
void SetSearchPath(std::vector<std::string> folders);
void AppendSearchPath(const std::vector<std::string>& folders);

// Frames with a velocity, a rotation or move callbacks. A frame enters and
// leaves as those change, so a Tick with nothing moving walks nothing.
void SetMoving(IDirect3DRMFrame* frame, bool moving);
// Moves every registered frame by delta and runs its move callbacks. Each
// frame is held by a reference while it moves. Every frame moves; the result
// is the first failure (a callback that threw), else D3DRM_OK.
HRESULT MoveAll(D3DVALUE delta);
std::size_t MovingCount();

// A new value for an object's generation counter: increasing and unique in
// the process, so a cache keyed by (object, generation) is never fooled by a
// new object at a freed one's address.
std::uint64_t NextGeneration();
// The last value NextGeneration handed out: while it stays the same, no
// object that keeps a generation has changed.
std::uint64_t LatestGeneration();

}  // namespace registry
