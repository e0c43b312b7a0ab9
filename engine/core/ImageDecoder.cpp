// Texture image decoding: Windows bitmaps and PPM/PGM files. Bitmaps are
// decoded with QImage (for the variants it reads well) through the Qt image
// module; the headers are checked here first so that nothing oversized or
// truncated reaches it, and the variants it lacks are decoded by hand.
// Qt's process-wide image allocation limit is read, never set: a bitmap too
// large for one decode under it is decoded in bands of rows.
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/Image.h"
#include "engine/RegularFile.h"
#include "engine/core/Guard.h"
#include "engine/core/QtImageModule.h"

namespace {

// ---- little helpers ---------------------------------------------------------

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool SizeOk(long long w, long long h) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide;
}

void Allocate(Image* out, int w, int h) {
    out->width = w;
    out->height = h;
    out->pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xFF000000u);
}

// ---- PPM / PGM (P2, P3, P5, P6; 1 to 16 bits per sample) ---------------------

struct PnmReader {
    const std::uint8_t* p;
    const std::uint8_t* end;

    void SkipSpaceAndComments() {
        while (p < end) {
            if (*p == '#') {
                while (p < end && *p != '\n' && *p != '\r') ++p;
            } else if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' ||
                       *p == '\v') {
                ++p;
            } else {
                break;
            }
        }
    }
    // A decimal number of at most 9 digits; false when none or too long.
    bool Number(std::uint32_t* out) {
        SkipSpaceAndComments();
        std::uint32_t v = 0;
        int digits = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            if (++digits > 9) return false;
            v = v * 10 + static_cast<std::uint32_t>(*p - '0');
            ++p;
        }
        *out = v;
        return digits > 0;
    }
};

HRESULT DecodePnm(const std::uint8_t* data, std::size_t size, Image* out) {
    if (size < 3) return D3DRMERR_BADFILE;
    const char kind = static_cast<char>(data[1]);
    const bool ascii = kind == '2' || kind == '3';
    const bool colour = kind == '3' || kind == '6';
    PnmReader r{data + 2, data + size};
    std::uint32_t w = 0, h = 0, maxval = 0;
    if (!r.Number(&w) || !r.Number(&h) || !r.Number(&maxval)) return D3DRMERR_BADFILE;
    if (!SizeOk(w, h) || maxval == 0 || maxval > 65535) return D3DRMERR_BADFILE;
    const int channels = colour ? 3 : 1;
    const std::size_t samples = static_cast<std::size_t>(w) * h * channels;
    const int bytesPerSample = maxval > 255 ? 2 : 1;
    if (!ascii) {
        // Exactly one whitespace byte separates the header from the samples.
        if (r.p >= r.end || !(*r.p == ' ' || *r.p == '\t' || *r.p == '\n' || *r.p == '\r'))
            return D3DRMERR_BADFILE;
        ++r.p;
        if (static_cast<std::size_t>(r.end - r.p) / bytesPerSample < samples) return D3DRMERR_BADFILE;
    } else if (static_cast<std::size_t>(r.end - r.p) < samples) {
        // Every ASCII sample takes at least one byte (plus separators).
        return D3DRMERR_BADFILE;
    }
    Allocate(out, static_cast<int>(w), static_cast<int>(h));
    auto scale = [maxval](std::uint32_t v) -> std::uint32_t {
        if (v > maxval) v = maxval;
        return (v * 255u + maxval / 2) / maxval;
    };
    std::uint32_t s[3] = {0, 0, 0};
    for (std::size_t i = 0; i < out->pixels.size(); ++i) {
        for (int c = 0; c < channels; ++c) {
            if (ascii) {
                if (!r.Number(&s[c])) return D3DRMERR_BADFILE;
            } else if (bytesPerSample == 2) {
                s[c] = (static_cast<std::uint32_t>(r.p[0]) << 8) | r.p[1];
                r.p += 2;
            } else {
                s[c] = *r.p++;
            }
        }
        const std::uint32_t red = scale(s[0]);
        const std::uint32_t green = colour ? scale(s[1]) : red;
        const std::uint32_t blue = colour ? scale(s[2]) : red;
        out->pixels[i] = 0xFF000000u | (red << 16) | (green << 8) | blue;
    }
    return D3DRM_OK;
}

// ---- Windows bitmaps --------------------------------------------------------

struct BmpInfo {
    std::uint32_t pixelOffset = 0;
    std::uint32_t headerSize = 0;
    long long width = 0, height = 0;  // height > 0: bottom-up
    std::uint32_t bpp = 0, compression = 0, colorsUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};
};

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3,
                        kBiAlphaBitfields = 6;

HRESULT ParseBmpHeader(const std::uint8_t* d, std::size_t size, BmpInfo* info) {
    if (size < 14 + 12) return D3DRMERR_BADFILE;
    info->pixelOffset = Le32(d + 10);
    info->headerSize = Le32(d + 14);
    const std::uint32_t hs = info->headerSize;
    if (hs == 12) {
        info->width = Le16(d + 18);
        info->height = static_cast<std::int16_t>(Le16(d + 20));
        if (Le16(d + 22) != 1) return D3DRMERR_BADFILE;
        info->bpp = Le16(d + 24);
    } else {
        if (hs < 40 || hs > 4096 || size < 14 + static_cast<std::size_t>(hs)) return D3DRMERR_BADFILE;
        info->width = static_cast<std::int32_t>(Le32(d + 18));
        info->height = static_cast<std::int32_t>(Le32(d + 22));
        if (Le16(d + 26) != 1) return D3DRMERR_BADFILE;
        info->bpp = Le16(d + 28);
        info->compression = Le32(d + 30);
        info->colorsUsed = Le32(d + 46);
        if (hs >= 52 || info->compression == kBiBitfields || info->compression == kBiAlphaBitfields) {
            // Masks follow a 40-byte header, or are part of a longer one.
            const std::size_t at = 14 + 40;
            const int count = (hs >= 56 || info->compression == kBiAlphaBitfields) ? 4 : 3;
            if (size < at + 4 * count) return D3DRMERR_BADFILE;
            for (int i = 0; i < count; ++i) info->masks[i] = Le32(d + at + 4 * i);
        }
    }
    const long long h = info->height < 0 ? -info->height : info->height;
    if (!SizeOk(info->width, h)) return D3DRMERR_BADFILE;
    switch (info->bpp) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return D3DRMERR_BADFILE;
    }
    const std::uint32_t c = info->compression;
    if (c == kBiRle8 && info->bpp != 8) return D3DRMERR_BADFILE;
    if (c == kBiRle4 && info->bpp != 4) return D3DRMERR_BADFILE;
    if ((c == kBiBitfields || c == kBiAlphaBitfields) && info->bpp != 16 && info->bpp != 32)
        return D3DRMERR_BADFILE;
    if (c != kBiRgb && c != kBiRle8 && c != kBiRle4 && c != kBiBitfields && c != kBiAlphaBitfields)
        return D3DRMERR_BADFILE;
    if ((c == kBiRle8 || c == kBiRle4) && info->height < 0) return D3DRMERR_BADFILE;
    if (info->pixelOffset >= size) return D3DRMERR_BADFILE;
    if (c == kBiRgb || c == kBiBitfields || c == kBiAlphaBitfields) {
        const std::size_t stride = ((static_cast<std::size_t>(info->width) * info->bpp + 31) / 32) * 4;
        if ((size - info->pixelOffset) / stride < static_cast<std::size_t>(h)) return D3DRMERR_BADFILE;
    }
    return D3DRM_OK;
}

void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

// Bytes per row that Qt counts against its allocation limit. Qt may count
// a palette bitmap as 32-bit before it knows better, so every depth is
// counted at four bytes a pixel.
std::size_t QtRowBytes(const BmpInfo& info) { return static_cast<std::size_t>(info.width) * 4; }

// How many bytes one decode may allocate under the program's image
// allocation limit (with a margin for Qt's own accounting); 0 when there is
// no limit.
std::size_t QtDecodeBudget(const QuorrelQtImageFunctions& qt) {
    const int megabytes = qt.allocationLimitMb();
    if (megabytes <= 0) return 0;
    return (static_cast<std::size_t>(megabytes) << 20) / 4 * 3;
}

// Decodes a whole bitmap, or a bitmap rebuilt to hold some of the rows, into
// `rows` rows of out from row `top` down; false when it does not decode to
// that size.
bool DecodeRows(const QuorrelQtImageFunctions& qt, const std::uint8_t* data, std::size_t size, int top, int rows,
                Image* out) {
    return qt.decodeBmp(data, size, out->width, rows,
                        &out->pixels[static_cast<std::size_t>(top) * static_cast<std::size_t>(out->width)]) != 0;
}

// An uncompressed bitmap too large for one decode under the allocation
// limit: each band of rows is rebuilt as a bitmap of its own (same headers
// and palette, fewer rows) and decoded alone.
HRESULT DecodeBmpInBands(const QuorrelQtImageFunctions& qt, const std::uint8_t* data, const BmpInfo& info,
                         std::size_t budget, Image* out) {
    const int h = out->height;
    const std::size_t stride = ((static_cast<std::size_t>(info.width) * info.bpp + 31) / 32) * 4;
    const int bandRows = static_cast<int>(
        std::clamp<std::size_t>(budget / QtRowBytes(info), 1, static_cast<std::size_t>(h)));
    const bool topDown = info.height < 0;
    std::vector<std::uint8_t> band;
    for (int first = 0; first < h; first += bandRows) {
        // Stored rows [first, first + n): the top rows of a top-down file,
        // the bottom rows of a bottom-up one.
        const int n = std::min(bandRows, h - first);
        const std::size_t rowBytes = stride * static_cast<std::size_t>(n);
        band.assign(data, data + info.pixelOffset);
        band.insert(band.end(), data + info.pixelOffset + stride * first,
                    data + info.pixelOffset + stride * first + rowBytes);
        Put32(band.data() + 2, static_cast<std::uint32_t>(band.size()));
        const int height = topDown ? -n : n;
        if (info.headerSize == 12) {
            Put16(band.data() + 20, static_cast<std::uint32_t>(height));
        } else {
            Put32(band.data() + 22, static_cast<std::uint32_t>(height));
            Put32(band.data() + 34, static_cast<std::uint32_t>(rowBytes));
        }
        const int top = topDown ? first : h - first - n;
        if (!DecodeRows(qt, band.data(), band.size(), top, n, out)) return D3DRMERR_BADFILE;
    }
    return D3DRM_OK;
}

HRESULT DecodeBmp(const std::uint8_t* data, std::size_t size, Image* out) {
    BmpInfo info;
    HRESULT hr = ParseBmpHeader(data, size, &info);
    if (FAILED(hr)) return hr;
    const long long h = info.height < 0 ? -info.height : info.height;
    const QuorrelQtImageFunctions* qt = engine::QtImage();
    if (!qt) return D3DRMERR_NOTFOUND;
    Allocate(out, static_cast<int>(info.width), static_cast<int>(h));
    const std::size_t budget = QtDecodeBudget(*qt);
    // Run-length rows depend on the ones before them, so those files are
    // always decoded whole; Qt then refuses one beyond the limit.
    const bool rle = info.compression == kBiRle8 || info.compression == kBiRle4;
    if (budget != 0 && !rle && QtRowBytes(info) * static_cast<std::size_t>(h) > budget)
        return DecodeBmpInBands(*qt, data, info, budget, out);
    if (!DecodeRows(*qt, data, size, 0, static_cast<int>(h), out)) return D3DRMERR_BADFILE;
    return D3DRM_OK;
}

}  // namespace

HRESULT DecodeImageMemory(const void* data, std::size_t size, Image* out) {
    if (!out || (!data && size)) return D3DRMERR_BADVALUE;
    *out = Image{};
    const auto* d = static_cast<const std::uint8_t*>(data);
    HRESULT hr = engine::Guarded([&] {
        if (size >= 2 && d[0] == 'B' && d[1] == 'M') return DecodeBmp(d, size, out);
        if (size >= 2 && d[0] == 'P' && d[1] >= '2' && d[1] <= '6' && d[1] != '4')
            return DecodePnm(d, size, out);
        return D3DRMERR_BADFILE;
    });
    if (FAILED(hr)) *out = Image{};
    return hr;
}

HRESULT DecodeImageFile(const std::string& path, Image* out) {
    if (!out) return D3DRMERR_BADVALUE;
    RegularFile file(path.c_str());
    if (!file.IsOpen()) return D3DRMERR_FILENOTFOUND;
    const std::uint64_t length = file.Size();
    // The largest image we accept, with headers and ASCII samples, fits well
    // within this; anything longer is not one of ours.
    constexpr std::uint64_t kMaxFile = std::uint64_t{1} << 32;
    if (length > kMaxFile) return D3DRMERR_BADFILE;
    std::vector<std::uint8_t> bytes;
    HRESULT hr = engine::Guarded([&] {
        bytes.resize(static_cast<std::size_t>(length));
        return D3DRM_OK;
    });
    if (FAILED(hr)) return hr;
    // A read error, or a file that shrank since it was opened.
    if (file.ReadFull(reinterpret_cast<char*>(bytes.data()), bytes.size()) != static_cast<long long>(bytes.size()))
        return D3DRMERR_BADFILE;
    return DecodeImageMemory(bytes.data(), bytes.size(), out);
}
