#pragma once
// Two descriptions in one format: what a tree node shows (object, caption,
// children in order) and what the engine holds below a frame, in the order
// a fresh build of the tree would show it (lights, visuals, child frames;
// the camera frame left out). Equal texts mean the tree mirrors the engine.
#include <QString>
#include <QTreeWidgetItem>

#include "engine/Engine.h"
#include "forms/TTreeNode.h"
#include "scene/Clear.h"

inline QString DescribeObject(const void* object, const std::string& name, int depth) {
    return QString(depth * 2, ' ') + QString::number(reinterpret_cast<quintptr>(object), 16) + ' ' +
           QString::fromStdString(name) + '\n';
}

inline QString DescribeNode(const QTreeWidgetItem* item, int depth = 0) {
    const auto* node = static_cast<const TTreeNode*>(item);
    QString text = DescribeObject(node->Data(), node->text(0).toStdString(), depth);
    for (int i = 0; i < item->childCount(); ++i) text += DescribeNode(item->child(i), depth + 1);
    return text;
}

inline QString DescribeEngine(IDirect3DRMFrame* frame, IDirect3DRMObject* camera, int depth = 0) {
    // Deeper than any test scene grows: the hierarchy has a cycle.
    if (depth > 500) return "cycle\n";
    QString text = DescribeObject(frame, ObjectName(frame), depth);
    RefPtr<IDirect3DRMLightArray> lights;
    if (SUCCEEDED(frame->GetLights(lights.Put())) && lights)
        for (DWORD i = 0; i < lights->GetSize(); ++i) {
            RefPtr<IDirect3DRMLight> light;
            lights->GetElement(i, light.Put());
            text += DescribeObject(light.Get(), ObjectName(light.Get()), depth + 1);
        }
    RefPtr<IDirect3DRMVisualArray> visuals;
    if (SUCCEEDED(frame->GetVisuals(visuals.Put())) && visuals)
        for (DWORD i = 0; i < visuals->GetSize(); ++i) {
            RefPtr<IDirect3DRMVisual> visual;
            visuals->GetElement(i, visual.Put());
            text += DescribeObject(visual.Get(), ObjectName(visual.Get()), depth + 1);
        }
    RefPtr<IDirect3DRMFrameArray> children;
    if (SUCCEEDED(frame->GetChildren(children.Put())) && children)
        for (DWORD i = 0; i < children->GetSize(); ++i) {
            RefPtr<IDirect3DRMFrame> child;
            children->GetElement(i, child.Put());
            if (child.Get() != camera) text += DescribeEngine(child.Get(), camera, depth + 1);
        }
    return text;
}
