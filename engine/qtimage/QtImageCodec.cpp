// The Qt image module: the only code of the engine that uses Qt. Built as a
// loadable module, so that programs load QtGui only when they first decode a
// bitmap or write a PNG.
#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <cstring>

#include "engine/qtimage/QtImageAbi.h"

namespace {

int AllocationLimitMb() {
    const int megabytes = QImageReader::allocationLimit();
    return megabytes > 0 ? megabytes : 0;
}

QImage DecodeWithQt(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QImage image;
    if (!image.loadFromData(bytes, "BMP")) return QImage();
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB) {
        // A pixel index past the file's palette shows black.
        QList<QRgb> table = image.colorTable();
        const qsizetype entries = image.format() == QImage::Format_Indexed8 ? 256 : 2;
        while (table.size() < entries) table.append(qRgb(0, 0, 0));
        image.setColorTable(table);
    }
    // RGB32 is stored as 0xFFRRGGBB already; only other formats need a copy.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    return image;
}

int DecodeBmp(const std::uint8_t* data, std::size_t size, int width, int rows, std::uint32_t* out) {
    try {
        const QImage image = DecodeWithQt(data, size);
        if (image.isNull() || image.width() != width || image.height() != rows) return 0;
        for (int y = 0; y < rows; ++y)
            std::memcpy(out + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), image.constScanLine(y),
                        static_cast<std::size_t>(width) * 4);
        return 1;
    } catch (...) {
        return 0;
    }
}

int EncodePng(const std::uint32_t* pixels, int width, int height, int pitch,
              void (*sink)(void* context, const char* bytes, std::size_t size), void* context) {
    try {
        QImage image(width, height, QImage::Format_RGB32);
        if (image.isNull()) return 0;
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch),
                        static_cast<std::size_t>(width) * 4);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return 0;
        sink(context, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return 1;
    } catch (...) {
        return 0;
    }
}

constexpr QuorrelQtImageFunctions kFunctions{kQuorrelQtImageVersion, &AllocationLimitMb, &DecodeBmp, &EncodePng};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QuorrelQtImageFunctions* quorrel_qtimage_functions() {
    return &kFunctions;
}
