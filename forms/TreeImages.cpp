/*
 * Paints the scene tree's node images in code with QPainter. DrawTreeImage makes a transparent
 * square image and scales the painter so a 16-unit grid fills it. It then calls Draw, which
 * switches on the index and shares strokes through Bulb, Rays and Arrow. TreeImageIcon keeps one
 * static QIcon per index, plus a spare slot for indexes out of range. It fills each icon on first
 * request with 16, 32 and 48 pixel renderings and afterwards returns the same object.
 */
#include "forms/TreeImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <array>
#include <cmath>

namespace {

// A small bulb: the common part of the four light images.
void Bulb(QPainter& p, QPointF c, qreal r, const QColor& fill) {
    p.setPen(QPen(QColor(90, 70, 0), 1.0));
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
}

// Draws eight spokes 45 degrees apart (i * pi / 4), each from radius r0 to r1 around c; the point
// image uses 4.5 and 7.5 around a bulb of radius 3.5, so the spokes start just outside the bulb.
void Rays(QPainter& p, QPointF c, qreal r0, qreal r1) {
    p.setPen(QPen(QColor(200, 150, 0), 1.2));
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(QPointF(c.x() + r0 * std::cos(a), c.y() + r0 * std::sin(a)),
                   QPointF(c.x() + r1 * std::cos(a), c.y() + r1 * std::sin(a)));
    }
}

// Draws the shaft, then a two-stroke head at `to`: u is the unit direction and n its
// perpendicular, and each stroke ends 3 units back and 2 to one side. For (4,12) to (14,12), u =
// (1,0) and n = (0,1), so the strokes end at (11,14) and (11,10).
void Arrow(QPainter& p, QPointF from, QPointF to) {
    p.drawLine(from, to);
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    // A zero-length arrow has no direction to normalise, so only the shaft is drawn and no
    // division by zero happens.
    if (len <= 0) return;
    const QPointF u = d / len, n(-u.y(), u.x());
    p.drawLine(to, to - u * 3 + n * 2);
    p.drawLine(to, to - u * 3 - n * 2);
}

// Draws image index in a 16 x 16 coordinate system.
void Draw(QPainter& p, int index) {
    const QColor ink(30, 30, 30);
    // An index with no case falls to default and draws nothing, so the image stays transparent.
    switch (index) {
    case tiUnknown: {
        p.setPen(QPen(QColor(120, 120, 120), 1.0));
        p.setBrush(QColor(235, 235, 235));
        // The half-unit offsets centre the 1-wide outline on pixel centres, which keeps it sharp
        // at the 16-pixel size where the scale is 1.
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        QFont f = p.font();
        // The pixel size is in the painter's scaled units, so the question mark grows with the
        // image.
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(90, 90, 90));
        p.drawText(QRectF(2, 2, 12, 12), Qt::AlignCenter, "?");
        break;
    }
    case tiFrame: {
        // Three axes from a common origin.
        p.setPen(QPen(QColor(200, 30, 30), 1.6));
        Arrow(p, {4, 12}, {14, 12});
        p.setPen(QPen(QColor(30, 150, 30), 1.6));
        Arrow(p, {4, 12}, {4, 2});
        p.setPen(QPen(QColor(40, 70, 220), 1.6));
        Arrow(p, {4, 12}, {11, 5});
        break;
    }
    case tiBuilder: {
        // A shaded wire mesh: two triangles of a quad.
        const QPolygonF quad{QPointF(2, 12), QPointF(8, 14), QPointF(14, 6), QPointF(7, 2)};
        p.setPen(QPen(ink, 1.0));
        p.setBrush(QColor(120, 170, 230));
        p.drawPolygon(quad);
        // The diagonal from (2,12) to (14,6) splits the quad into its two triangles.
        p.drawLine(QPointF(2, 12), QPointF(14, 6));
        break;
    }
    case tiTexture: {
        // A checkerboard.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                p.fillRect(QRectF(2 + x * 3, 2 + y * 3, 3, 3),
                           (x + y) % 2 ? QColor(200, 90, 40) : QColor(250, 230, 180));
        p.setPen(QPen(ink, 1.0));
        // The brush is cleared so that the border rectangle does not paint over the checkerboard
        // filled just before it.
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, 1.5, 12, 12));
        break;
    }
    case tiAmbient: {
        // A soft grey glow without direction.
        QRadialGradient g(QPointF(8, 8), 7);
        g.setColorAt(0, QColor(250, 250, 250));
        g.setColorAt(1, QColor(140, 140, 140));
        p.setPen(QPen(QColor(90, 90, 90), 1.0));
        p.setBrush(g);
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        break;
    }
    case tiSpot: {
        // A bulb with a cone of light below it.
        QPolygonF cone{QPointF(8, 6), QPointF(2, 15), QPointF(14, 15)};
        // The cone is drawn first and without an outline; the bulb, spanning y 1 to 8, then covers
        // its apex at (8,6).
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 230, 120, 200));
        p.drawPolygon(cone);
        Bulb(p, {8, 4.5}, 3.5, QColor(255, 210, 40));
        break;
    }
    case tiPoint: {
        // A bulb shining in every direction.
        Rays(p, {8, 8}, 4.5, 7.5);
        Bulb(p, {8, 8}, 3.5, QColor(255, 210, 40));
        break;
    }
    case tiDirectional: {
        // Parallel rays with no source.
        p.setPen(QPen(QColor(200, 150, 0), 1.5));
        Arrow(p, {2, 2}, {9, 9});
        Arrow(p, {6, 1}, {14, 9});
        Arrow(p, {1, 7}, {8, 14});
        break;
    }
    case tiParallelPoint: {
        // A bulb whose light leaves in parallel rays.
        Bulb(p, {5, 5}, 3.5, QColor(255, 210, 40));
        p.setPen(QPen(QColor(200, 150, 0), 1.3));
        Arrow(p, {9, 3}, {15, 3});
        Arrow(p, {9, 7}, {15, 7});
        Arrow(p, {3, 10}, {3, 15});
        Arrow(p, {7, 10}, {7, 15});
        break;
    }
    default: break;
    }
}

}  // namespace

// The image is cleared to transparent before the range check, so an index out of range still
// yields a blank image of the requested size.
QImage DrawTreeImage(int index, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (index < 0 || index >= kTreeImageCount) return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 32 the factor is 2, so every drawing coordinate in Draw doubles and fills the image.
    p.scale(size / 16.0, size / 16.0);
    Draw(p, index);
    return image;
}

// Every index out of range shares the extra last slot, whose pixmaps are blank because
// DrawTreeImage rejects that index. An icon is filled only while it is null, so later calls return
// the same static reference, which stays valid for the program's life.
const QIcon& TreeImageIcon(int index) {
    static std::array<QIcon, kTreeImageCount + 1> icons;
    if (index < 0 || index >= kTreeImageCount) index = kTreeImageCount;
    QIcon& icon = icons[static_cast<size_t>(index)];
    if (icon.isNull())
        for (int size : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(DrawTreeImage(index, size)));
    return icon;
}
