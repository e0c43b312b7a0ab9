// Grabs the screen of the display quorrel runs on until the window shows
// the rendered sample scene beside the tree, or gives up after 60 seconds.
// The editor fills the screen: the tree sits left of x = 200, the 3D view
// takes the right-hand part. Writes the last screenshot to argv[1].
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QThread>
#include <cstdio>

namespace {

struct Verdict {
    bool view = false, tree = false;
    double sceneShare = 0, treeWhite = 0;
    int colours = 0, treeInk = 0;
};

// The view shows the scene when a good part of it is not background and
// it is shaded (many colours), not a flat fill.
// The tree is a light panel with dark text and icons in it.
Verdict Judge(const QImage& shot) {
    Verdict v;
    const int w = shot.width(), h = shot.height();
    long scene = 0, total = 0;
    QSet<QRgb> colours;
    for (int y = h / 10; y < h * 85 / 100; y += 2)
        for (int x = w * 3 / 10; x < w; x += 2) {
            const QRgb p = shot.pixel(x, y) & 0xFFFFFF;
            ++total;
            if (qRed(p) + qGreen(p) + qBlue(p) > 30) {
                ++scene;
                if (colours.size() < 1000) colours.insert(p);
            }
        }
    v.sceneShare = total ? double(scene) / total : 0;
    v.colours = colours.size();
    v.view = v.sceneShare > 0.005 && v.colours >= 20;

    long white = 0, area = 0;
    for (int y = 30; y < std::min(h, 300); ++y)
        for (int x = 60; x < 180; ++x) {
            const QRgb p = shot.pixel(x, y);
            ++area;
            if (qRed(p) >= 235 && qGreen(p) >= 235 && qBlue(p) >= 235) ++white;
            else if (qRed(p) + qGreen(p) + qBlue(p) < 300) ++v.treeInk;
        }
    v.treeWhite = area ? double(white) / area : 0;
    v.tree = v.treeWhite > 0.6 && v.treeInk >= 20;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? argv[1] : "e2e_sample.png";
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    QImage shot;
    Verdict v;
    while (clock.elapsed() < 60000) {
        QThread::msleep(500);
        shot = screen->grabWindow(0).toImage();
        v = Judge(shot);
        // Give the window a moment to settle once it looks right.
        if (v.view && v.tree) {
            QThread::msleep(300);
            shot = screen->grabWindow(0).toImage();
            v = Judge(shot);
            if (v.view && v.tree) break;
        }
    }
    shot.save(out);
    std::printf("scene share %.3f, colours %d, tree white %.2f, tree ink %d -> %s\n", v.sceneShare,
                v.colours, v.treeWhite, v.treeInk, (v.view && v.tree) ? "ok" : "FAILED");
    return v.view && v.tree ? 0 : 1;
}
