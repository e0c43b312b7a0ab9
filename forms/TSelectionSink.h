#pragma once
// The seam through which the main window publishes its selection after
// every rendered frame: the material, texture and wrap dialogs each receive
// their target object, and the selection overlay is drawn over the image.
class IDirect3DRMObject;

class TSelectionSink {
public:
    virtual ~TSelectionSink() = default;
    // The object the dialog edits from now on (null: none). Borrowed.
    virtual void SetObject(IDirect3DRMObject* object) = 0;
};

class TSelectionOverlay {
public:
    virtual ~TSelectionOverlay() = default;
    // Axes of the selected frame.
    virtual void DrawSelectionAxes() = 0;
    // Box of the selected builder, outline of the selected face, mark of
    // the selected vertex.
    virtual void DrawSelectionOverlay() = 0;
};
