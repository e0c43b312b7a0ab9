/*
 * Holds the fly controller's move callbacks. Stay gets the scene root, asks SceneBox for its box,
 * and clamps the frame's position into it. SceneBox measures only after HasVertices finds a vertex
 * in some visual or descendant frame. Shake keeps its state in one shared TShakeState, so all
 * frames and calls see the same start time and amplitude sign. The very first call only records
 * the time.
 */
#include "move/FrameCallbacks.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "scene/Clear.h"

namespace {

bool HasVertices(IDirect3DRMFrame* frame, int depth = 0) {
    // Frames may be shown as visuals of their own descendants' siblings;
    // the depth guard keeps a malformed graph from recursing forever.
    if (!frame || depth > 256) return false;
    for (const auto& v : frame->Visuals()) {
        if (auto* b = dynamic_cast<IDirect3DRMMeshBuilder*>(v.Get()); b && b->GetVertexCount() > 0)
            return true;
        if (auto* m = dynamic_cast<IDirect3DRMMesh*>(v.Get()); m && !m->Data().positions.empty())
            return true;
        // A frame used as a visual is searched like a child, one level deeper.
        if (auto* f = dynamic_cast<IDirect3DRMFrame*>(v.Get()); f && HasVertices(f, depth + 1))
            return true;
    }
    for (const auto& child : frame->Children())
        if (HasVertices(child.Get(), depth + 1)) return true;
    return false;
}

}  // namespace

bool SceneBox(IDirect3DRMFrame* scene, D3DRMBOX* box) {
    if (!scene || !box || !HasVertices(scene)) return false;
    // Measuring happens only after a vertex is known to exist, so an empty scene reports no box.
    return SUCCEEDED(GetFrameBox(scene, box));
}

void Stay(IDirect3DRMFrame* frame, void*, D3DVALUE) {
    if (!frame) return;
    RefPtr<IDirect3DRMFrame> scene;
    frame->GetScene(scene.Put());
    D3DRMBOX box;
    if (!SceneBox(scene.Get(), &box)) return;
    D3DVECTOR p;
    if (FAILED(frame->GetPosition(scene.Get(), &p))) return;
    auto clamp = [](float v, float lo, float hi) {
        if (v < lo) v = lo;
        if (v > hi) v = hi;
        return v;
    };
    // Clamps each axis on its own; x = 12 in a box from -5 to 10 becomes 10.
    frame->SetPosition(scene.Get(), clamp(p.x, box.min.x, box.max.x), clamp(p.y, box.min.y, box.max.y),
                       clamp(p.z, box.min.z, box.max.z));
}

double NowInDays() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // to_time_t drops the fraction of a second, so the milliseconds are taken separately from the
    // epoch count.
    const double ms = static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // Adding the local UTC offset makes the value local time, so whole days end at local midnight.
    const double seconds = static_cast<double>(t) + static_cast<double>(local.tm_gmtoff) + ms / 1000.0;
    return seconds / 86400.0;
}

TShakeState& ShakeState() {
    static TShakeState state;
    return state;
}

void Shake(IDirect3DRMFrame* frame, void*, D3DVALUE) {
    if (!frame) return;
    TShakeState& s = ShakeState();
    const double now = s.Now ? s.Now() : NowInDays();
    if (!s.Started) {
        s.LastTime = now;
        s.Started = true;
    }
    // The elapsed time decoded as a time of day: only its milliseconds
    // part counts.
    const double elapsedMs = std::round((now - s.LastTime) * 86400000.0);
    const double msPart = std::fmod(std::fabs(elapsedMs), 1000.0);
    if (msPart >= 10) {
        frame->AddTranslation(D3DRMCOMBINE_BEFORE, 0, s.Amplitude, 0);
        s.Amplitude = -s.Amplitude;
    }
    // LastTime advances on every call, whether the frame moved or not.
    s.LastTime = now;
}
