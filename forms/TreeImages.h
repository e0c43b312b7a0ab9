#pragma once
// The nine images of the scene tree, drawn in code, index = kind of node.
#include <QIcon>
#include <QImage>

enum TTreeImage {
    tiUnknown = 0,
    tiFrame = 1,
    tiBuilder = 2,
    tiTexture = 3,
    tiAmbient = 4,
    tiSpot = 5,
    tiPoint = 6,
    tiDirectional = 7,
    tiParallelPoint = 8,
    kTreeImageCount = 9,
};

// The image of index at size x size pixels (16, or larger for high-density
// screens); a blank image for an index out of range.
QImage DrawTreeImage(int index, int size = 16);
// The image as an icon with 16, 32 and 48 pixel versions; cached.
const QIcon& TreeImageIcon(int index);
