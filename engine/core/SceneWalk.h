#pragma once
// The one walk over a frame hierarchy shared by everything that needs what a
// scene shows: rendering, picking and the boxes of merged frames all see the
// same frames, in the same order, with the same world matrices.
//
// Order: a frame is entered, then its visuals in order (a frame used as a
// visual is walked whole, in place, placed by its own transform relative to
// the holder), then its children in order, then it is left.
//
// Depth: the root is at depth 0, and each child or frame used as a visual is
// one deeper. A frame deeper than kMaxDepth is skipped with everything below
// it, and so is a frame already on the path to it (the frame calls refuse
// such loops; the walk must still end if one slips through).
//
// The walk keeps its own stack instead of recursing, so a deep chain cannot
// overflow the thread's stack; the stack is kept between walks.
#include <cstddef>
#include <typeinfo>
#include <vector>

#include "engine/Frame.h"
#include "engine/Mesh.h"
#include "engine/MeshBuilder.h"
#include "engine/core/MathUtil.h"

namespace scene {

class SceneWalk {
public:
    static constexpr int kMaxDepth = 4096;

    // Walks root and everything it shows, with root placed by rootWorld.
    // The visitor provides:
    //   void EnterFrame(IDirect3DRMFrame* frame, const qmath::Mat4& world);
    //   void Visual(IDirect3DRMVisual* visual, IDirect3DRMFrame* holder, const qmath::Mat4& world);
    //   void LeaveFrame(IDirect3DRMFrame* frame);
    // Visual is called for every visual that is not a frame.
    template <class Visitor>
    void Run(IDirect3DRMFrame* root, const qmath::Mat4& rootWorld, Visitor& visitor) {
        stack_.clear();
        if (!root) return;
        Enter(root, rootWorld, visitor);
        while (!stack_.empty()) {
            // top is not used once a frame is entered: pushing may move the stack.
            Entry& top = stack_.back();
            IDirect3DRMFrame* frame = top.frame;
            const auto& visuals = frame->Visuals();
            if (top.nextVisual < visuals.size()) {
                IDirect3DRMVisual* visual = visuals[top.nextVisual++].Get();
                if (auto* shown = AsFrame(visual)) {
                    if (CanEnter(shown)) Enter(shown, Place(shown, top.world), visitor);
                } else {
                    visitor.Visual(visual, frame, top.world);
                }
                continue;
            }
            const auto& children = frame->Children();
            if (top.nextChild < children.size()) {
                PrefetchAhead(children, top.nextChild);
                IDirect3DRMFrame* child = children[top.nextChild++].Get();
                if (CanEnter(child)) Enter(child, Place(child, top.world), visitor);
                continue;
            }
            stack_.pop_back();
            visitor.LeaveFrame(frame);
        }
    }

private:
    struct Entry {
        IDirect3DRMFrame* frame;
        qmath::Mat4 world;
        std::size_t nextVisual, nextChild;
    };

    // A scene of thousands of small frames would wait on memory at each
    // one: the frames a few children ahead are fetched while this one is
    // walked, then nearer ones' visual lists and first visuals.
    static void PrefetchAhead(const std::vector<RefPtr<IDirect3DRMFrame>>& children, std::size_t next) {
        constexpr std::size_t kFrameAhead = 4, kListAhead = 2, kVisualAhead = 1;
        const std::size_t n = children.size();
        if (next + kFrameAhead < n) {
            const char* frame = reinterpret_cast<const char*>(children[next + kFrameAhead].Get());
            for (std::size_t at = 0; at < sizeof(IDirect3DRMFrame); at += 64) __builtin_prefetch(frame + at);
        }
        if (next + kListAhead < n) __builtin_prefetch(children[next + kListAhead]->Visuals().data());
        if (next + kVisualAhead < n) {
            const auto& visuals = children[next + kVisualAhead]->Visuals();
            if (!visuals.empty()) __builtin_prefetch(visuals.front().Get());
        }
    }
    // Most visuals are meshes: looking at the exact type first spares them a
    // failing cast through the hierarchy. The same type_info object proves
    // the type; anything else (a subclass of frame too) takes the cast.
    static IDirect3DRMFrame* AsFrame(IDirect3DRMVisual* visual) {
        const std::type_info& type = typeid(*visual);
        if (&type == &typeid(IDirect3DRMFrame)) return static_cast<IDirect3DRMFrame*>(visual);
        if (&type == &typeid(IDirect3DRMMeshBuilder) || &type == &typeid(IDirect3DRMMesh)) return nullptr;
        return dynamic_cast<IDirect3DRMFrame*>(visual);
    }
    static qmath::Mat4 Place(IDirect3DRMFrame* frame, const qmath::Mat4& parentWorld) {
        return qmath::Mat4::From(frame->LocalMatrix()) * parentWorld;
    }
    bool CanEnter(IDirect3DRMFrame* frame) const {
        // The stack holds the root too, so its size is the new frame's depth.
        if (stack_.size() > static_cast<std::size_t>(kMaxDepth)) return false;
        for (const Entry& e : stack_)
            if (e.frame == frame) return false;
        return true;
    }
    template <class Visitor>
    void Enter(IDirect3DRMFrame* frame, const qmath::Mat4& world, Visitor& visitor) {
        stack_.push_back(Entry{frame, world, 0, 0});
        visitor.EnterFrame(frame, world);
    }

    std::vector<Entry> stack_;
};

}  // namespace scene
