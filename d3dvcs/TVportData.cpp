/*
 * Copies one engine viewport's projection, scaling, clipping distances, field, camera and plane
 * into the record and back. ReadFrom stores the viewport pointer, which ApplyTo uses as its test
 * for a read record and then retargets to the viewport it applied to.
 */
#include "d3dvcs/TVportData.h"

#include "engine/Frame.h"
#include "engine/Viewport.h"

void TVportData::ReadFrom(IDirect3DRMViewport* viewport) {
    if (!viewport) return;
    Viewport = viewport;
    Projection = viewport->GetProjection();
    UniformScaling = viewport->GetUniformScaling() != 0;
    Back = viewport->GetBack();
    Front = viewport->GetFront();
    Field = viewport->GetField();
    RefPtr<IDirect3DRMFrame> camera;
    // A failed camera query keeps the previously held camera reference.
    if (SUCCEEDED(viewport->GetCamera(camera.Put()))) Camera = std::move(camera);
    viewport->GetPlane(&PlaneLeft, &PlaneRight, &PlaneBottom, &PlaneTop);
}

void TVportData::ApplyTo(IDirect3DRMViewport* viewport) {
    if (!viewport || !Viewport) return;
    Viewport = viewport;
    viewport->SetProjection(Projection);
    viewport->SetUniformScaling(UniformScaling ? 1 : 0);
    viewport->SetBack(Back);
    viewport->SetFront(Front);
    viewport->SetField(Field);
    viewport->SetCamera(Camera.Get());
    viewport->SetPlane(PlaneLeft, PlaneRight, PlaneBottom, PlaneTop);
}
