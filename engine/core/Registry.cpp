#include "engine/core/Registry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "engine/Frame.h"
#include "engine/core/Guard.h"

namespace registry {
namespace {

struct State {
    std::mutex mutex;
    // Objects per name, oldest first: the last one is the most recently named.
    std::unordered_map<std::string, std::vector<IDirect3DRMObject*>> named;
    std::vector<std::string> searchPath;
    std::vector<IDirect3DRMFrame*> moving;
    // Reused by MoveAll so that ticks allocate nothing once warmed up.
    std::vector<IDirect3DRMFrame*> snapshot;
    bool inMoveAll = false;
};

State& Get() {
    // Never destroyed: objects released during static destruction still find it.
    static State* state = new State;
    return *state;
}

}  // namespace

void Rename(IDirect3DRMObject* object, const std::string& oldName, const std::string& newName) {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    // Register the new name first: it is the step that may throw, and the
    // old entry must survive a failure.
    if (!newName.empty()) s.named[newName].push_back(object);
    if (!oldName.empty()) {
        auto it = s.named.find(oldName);
        if (it != s.named.end()) {
            auto& list = it->second;
            // Renaming to the same name: the entry just added stays.
            auto from = list.rbegin();
            if (oldName == newName) ++from;
            auto pos = std::find(from, list.rend(), object);
            if (pos != list.rend()) list.erase(std::next(pos).base());
            if (list.empty()) s.named.erase(it);
        }
    }
}

IDirect3DRMObject* FindNamed(const std::string& name) {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    auto it = s.named.find(name);
    if (it == s.named.end() || it->second.empty()) return nullptr;
    return it->second.back();
}

std::vector<std::string> SearchPath() {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    return s.searchPath;
}

void SetSearchPath(std::vector<std::string> folders) {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.searchPath = std::move(folders);
}

void AppendSearchPath(const std::vector<std::string>& folders) {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    s.searchPath.insert(s.searchPath.end(), folders.begin(), folders.end());
}

void SetMoving(IDirect3DRMFrame* frame, bool moving) {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    auto it = std::find(s.moving.begin(), s.moving.end(), frame);
    if (moving && it == s.moving.end()) s.moving.push_back(frame);
    if (!moving && it != s.moving.end()) s.moving.erase(it);
}

std::size_t MovingCount() {
    State& s = Get();
    std::lock_guard lock(s.mutex);
    return s.moving.size();
}

namespace {
std::atomic<std::uint64_t> generationCounter{0};
}  // namespace

std::uint64_t NextGeneration() { return ++generationCounter; }

std::uint64_t LatestGeneration() { return generationCounter.load(std::memory_order_relaxed); }

HRESULT MoveAll(D3DVALUE delta) {
    State& s = Get();
    std::vector<IDirect3DRMFrame*> local;
    bool outer;
    {
        std::lock_guard lock(s.mutex);
        outer = !s.inMoveAll;
        s.inMoveAll = true;
    }
    // A move callback may Tick again; the nested call takes its own list.
    std::vector<IDirect3DRMFrame*>& frames = outer ? s.snapshot : local;
    HRESULT result = engine::Guarded([&] {
        std::lock_guard lock(s.mutex);
        frames.assign(s.moving.begin(), s.moving.end());
        for (IDirect3DRMFrame* f : frames) f->AddRef();
        return D3DRM_OK;
    });
    for (IDirect3DRMFrame* f : frames) {
        const HRESULT hr = f->Move(delta);
        if (SUCCEEDED(result)) result = hr;
    }
    for (IDirect3DRMFrame* f : frames) f->Release();
    frames.clear();
    if (outer) {
        std::lock_guard lock(s.mutex);
        s.inMoveAll = false;
    }
    return result;
}

}  // namespace registry
