// Texture image decoding: every bitmap and PPM variant from bytes built
// here, and broken files that must fail cleanly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImageReader>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// The 3 x 2 test picture, top row first.
constexpr std::uint32_t kPicture[2][3] = {{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu},
                                          {0xFFFFFFFFu, 0xFF000000u, 0xFF808080u}};

// A bitmap with a 40-byte info header (or 12-byte core header), given its
// palette / masks and its pixel bytes exactly as stored.
Bytes Bmp(int width, int height, int bpp, std::uint32_t compression, const Bytes& extra,
          const Bytes& pixels, bool core = false, std::uint32_t colorsUsed = 0) {
    const std::uint32_t header = core ? 12 : 40;
    const std::uint32_t offset = 14 + header + static_cast<std::uint32_t>(extra.size());
    Bytes b = {'B', 'M'};
    Put32(b, offset + static_cast<std::uint32_t>(pixels.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, header);
    if (core) {
        Put16(b, width);
        Put16(b, height);
        Put16(b, 1);
        Put16(b, bpp);
    } else {
        Put32(b, static_cast<std::uint32_t>(width));
        Put32(b, static_cast<std::uint32_t>(height));
        Put16(b, 1);
        Put16(b, bpp);
        Put32(b, compression);
        Put32(b, static_cast<std::uint32_t>(pixels.size()));
        Put32(b, 2835);
        Put32(b, 2835);
        Put32(b, colorsUsed);
        Put32(b, 0);
    }
    Append(b, extra);
    Append(b, pixels);
    return b;
}

// Rows of the picture bottom-up (or top-down), each padded to 4 bytes, with
// `pixel` writing one pixel's bytes.
template <class PixelFn>
Bytes Rows(bool topDown, PixelFn pixel) {
    Bytes out;
    for (int i = 0; i < 2; ++i) {
        const int y = topDown ? i : 1 - i;
        Bytes row;
        for (int x = 0; x < 3; ++x) pixel(row, kPicture[y][x]);
        while (row.size() % 4) row.push_back(0);
        Append(out, row);
    }
    return out;
}

void Bgr(Bytes& b, std::uint32_t c) {
    b.push_back(c & 0xFF);
    b.push_back((c >> 8) & 0xFF);
    b.push_back((c >> 16) & 0xFF);
}

// A palette holding the six picture colours in order; index = position.
Bytes Palette(int entries, int size = 4) {
    Bytes p;
    for (int i = 0; i < entries; ++i) {
        const std::uint32_t c = i < 6 ? kPicture[i / 3][i % 3] : 0;
        Bgr(p, c);
        if (size == 4) p.push_back(0);
    }
    return p;
}

std::uint8_t IndexOf(std::uint32_t c) {
    for (int i = 0; i < 6; ++i)
        if (kPicture[i / 3][i % 3] == c) return static_cast<std::uint8_t>(i);
    return 0;
}

void ExpectPicture(const Bytes& file, int tolerance, const char* what) {
    SCOPED_TRACE(what);
    Image image;
    ASSERT_EQ(DecodeImageMemory(file.data(), file.size(), &image), D3DRM_OK);
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    ASSERT_EQ(image.pixels.size(), 6u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint32_t got = image.pixels[y * 3 + x], want = kPicture[y][x];
            EXPECT_EQ(got >> 24, 0xFFu) << x << "," << y;
            for (int shift = 0; shift < 24; shift += 8) {
                const int g = (got >> shift) & 0xFF, w = (want >> shift) & 0xFF;
                EXPECT_LE(std::abs(g - w), tolerance)
                    << "pixel " << x << "," << y << std::hex << " got " << got << " want " << want;
            }
        }
}

TEST(ImageDecoder, BitmapVariants) {
    auto idx8 = [](Bytes& b, std::uint32_t c) { b.push_back(IndexOf(c)); };
    auto rgb555 = [](Bytes& b, std::uint32_t c) {
        const std::uint32_t v = (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31);
        Put16(b, v);
    };
    auto rgb565 = [](Bytes& b, std::uint32_t c) {
        const std::uint32_t v = (((c >> 19) & 31) << 11) | (((c >> 10) & 63) << 5) | ((c >> 3) & 31);
        Put16(b, v);
    };
    Bytes masks565;
    Put32(masks565, 0xF800);
    Put32(masks565, 0x07E0);
    Put32(masks565, 0x001F);
    Bytes masks32;
    Put32(masks32, 0x00FF0000);
    Put32(masks32, 0x0000FF00);
    Put32(masks32, 0x000000FF);

    // 4 bits: two pixels per byte, high nibble first.
    Bytes four;
    for (int i = 0; i < 2; ++i) {
        const int y = 1 - i;
        Bytes row = {static_cast<std::uint8_t>((IndexOf(kPicture[y][0]) << 4) | IndexOf(kPicture[y][1])),
                     static_cast<std::uint8_t>(IndexOf(kPicture[y][2]) << 4), 0, 0};
        Append(four, row);
    }

    ExpectPicture(Bmp(3, 2, 24, 0, {}, Rows(false, Bgr)), 0, "24-bit bottom-up");
    ExpectPicture(Bmp(3, -2, 24, 0, {}, Rows(true, Bgr)), 0, "24-bit top-down");
    ExpectPicture(Bmp(3, 2, 24, 0, {}, Rows(false, Bgr), true), 0, "24-bit core header");
    ExpectPicture(Bmp(3, 2, 32, 0, {}, Rows(false, [](Bytes& b, std::uint32_t c) {
                          Bgr(b, c);
                          b.push_back(0);  // unused byte, not alpha
                      })),
                  0, "32-bit");
    ExpectPicture(Bmp(3, 2, 32, 3, masks32, Rows(false, [](Bytes& b, std::uint32_t c) {
                          Bgr(b, c);
                          b.push_back(0);
                      })),
                  0, "32-bit bitfields");
    ExpectPicture(Bmp(3, 2, 16, 0, {}, Rows(false, rgb555)), 8, "16-bit 5-5-5");
    ExpectPicture(Bmp(3, 2, 16, 3, masks565, Rows(false, rgb565)), 8, "16-bit 5-6-5 bitfields");
    ExpectPicture(Bmp(3, 2, 8, 0, Palette(6), Rows(false, idx8), false, 6), 0, "8-bit");
    ExpectPicture(Bmp(3, 2, 8, 0, Palette(256), Rows(false, idx8)), 0, "8-bit full palette");
    ExpectPicture(Bmp(3, 2, 8, 0, Palette(256, 3), Rows(false, idx8), true), 0, "8-bit core palette");
    ExpectPicture(Bmp(3, 2, 4, 0, Palette(16), four), 0, "4-bit");

    // RLE8: bottom row as a run of two and an absolute run... kept simple:
    // row 1 (bottom): white, black, grey = indices 3, 4, 5 as an absolute run
    // of 3 (padded to a word); row 0: red, then green, blue as encoded runs.
    const Bytes rle8 = {0, 3, 3, 4, 5, 0,  // absolute run of 3, padded
                        0, 0,              // end of line
                        1, 0, 1, 1, 1, 2,  // runs of one
                        0, 0, 0, 1};       // end of line, end of bitmap
    ExpectPicture(Bmp(3, 2, 8, 1, Palette(6), rle8, false, 6), 0, "RLE8");
    // RLE4: bottom row absolute run of 3 nibbles, top row encoded runs.
    const Bytes rle4 = {0, 3, 0x34, 0x50, 0, 0,     // absolute 3, 4, 5 (word aligned)
                        1, 0x00, 2, 0x12, 0, 0, 0, 1};  // run of 0; run "1 2"; EOL; EOB
    ExpectPicture(Bmp(3, 2, 4, 2, Palette(16), rle4), 0, "RLE4");
}

TEST(ImageDecoder, OneBitBitmap) {
    // 9 x 1 black and white with a set bit in the second byte: exercises bit
    // order and a row longer than one byte.
    Bytes palette = {0, 0, 0, 0, 255, 255, 255, 0};
    Bytes row = {0xA0, 0x80, 0, 0};  // 1 0 1 0 0 0 0 0 | 1
    Bytes file = Bmp(9, 1, 1, 0, palette, row);
    Image image;
    ASSERT_EQ(DecodeImageMemory(file.data(), file.size(), &image), D3DRM_OK);
    ASSERT_EQ(image.width, 9);
    const std::uint32_t w = 0xFFFFFFFFu, k = 0xFF000000u;
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{w, k, w, k, k, k, k, k, w}));
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ImageDecoder, PaletteIndexPastThePaletteIsBlack) {
    const Bytes file = Bmp(2, 1, 8, 0, Palette(6), {9, 1, 0, 0}, false, 6);
    Image image;
    ASSERT_EQ(DecodeImageMemory(file.data(), file.size(), &image), D3DRM_OK);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xFF000000u, 0xFF00FF00u}));
}

TEST(ImageDecoder, PpmVariants) {
    Bytes p6 = Text("P6\n# a comment\n3 2\n255\n");
    for (auto& row : kPicture)
        for (std::uint32_t c : row) {
            p6.push_back((c >> 16) & 0xFF);
            p6.push_back((c >> 8) & 0xFF);
            p6.push_back(c & 0xFF);
        }
    ExpectPicture(p6, 0, "P6");

    Bytes p6wide = Text("P6 3 2 65535\n");
    for (auto& row : kPicture)
        for (std::uint32_t c : row)
            for (int shift : {16, 8, 0}) {
                const std::uint32_t v = ((c >> shift) & 0xFF) * 257;  // 8 to 16 bits
                p6wide.push_back(v >> 8);
                p6wide.push_back(v & 0xFF);
            }
    ExpectPicture(p6wide, 0, "P6 16-bit");

    std::string p3 = "P3\n3 2\n# max\n15\n";
    for (auto& row : kPicture)
        for (std::uint32_t c : row)
            for (int shift : {16, 8, 0}) p3 += std::to_string(((c >> shift) & 0xFF) * 15 / 255) + " ";
    // 0x80 * 15 / 255 = 7, which scales back to 119: within the tolerance of a 4-bit file.
    ExpectPicture(Text(p3), 10, "P3 maxval 15");

    Image grey;
    const Bytes p5 = {'P', '5', ' ', '2', ' ', '1', ' ', '2', '5', '5', '\n', 0, 200};
    ASSERT_EQ(DecodeImageMemory(p5.data(), p5.size(), &grey), D3DRM_OK);
    EXPECT_EQ(grey.pixels, (std::vector<std::uint32_t>{0xFF000000u, 0xFFC8C8C8u}));
    const Bytes p2 = Text("P2 2 1 1000 0 1000");
    ASSERT_EQ(DecodeImageMemory(p2.data(), p2.size(), &grey), D3DRM_OK);
    EXPECT_EQ(grey.pixels, (std::vector<std::uint32_t>{0xFF000000u, 0xFFFFFFFFu}));
}

TEST(ImageDecoder, BrokenFilesFailCleanly) {
    const Bytes good = Bmp(3, 2, 24, 0, {}, Rows(false, Bgr));
    Bytes truncated(good.begin(), good.end() - 5);
    Bytes hugeWidth = Bmp(3, 2, 24, 0, {}, Rows(false, Bgr));
    hugeWidth[18] = 0x01;  // width 0x4001 = 16385 ...
    hugeWidth[19] = 0x40;
    Bytes zeroHeight = good;
    zeroHeight[22] = 0;
    Bytes badBpp = good;
    badBpp[28] = 7;
    Bytes offsetPastEnd = good;
    offsetPastEnd[10] = 0xFF;
    offsetPastEnd[11] = 0xFF;
    Bytes paletteMissing = Bmp(3, 2, 8, 0, {}, Rows(false, [](Bytes& b, std::uint32_t) { b.push_back(9); }));
    const Bytes rleOverrun = {0, 0xFF, 0, 0};  // absolute run longer than the data
    const Bytes rleNoEnd = {3, 0};              // a run, then the data stops
    const Bytes rleRunTooLong = {200, 1, 0, 1}; // 200 pixels into a 3-pixel row

    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"unknown magic", Text("GIF89a")},
        {"truncated pixels", truncated},
        {"width over the limit", hugeWidth},
        {"zero height", zeroHeight},
        {"bad bit depth", badBpp},
        {"pixel offset past end", offsetPastEnd},
        {"8-bit without palette", paletteMissing},
        {"RLE8 absolute run past the data", Bmp(3, 2, 8, 1, Palette(6), rleOverrun)},
        {"RLE8 without end", Bmp(3, 2, 8, 1, Palette(6), rleNoEnd)},
        {"RLE8 run past the row", Bmp(3, 2, 8, 1, Palette(6), rleRunTooLong)},
        {"PPM truncated", Text("P6 2 2 255\nabc")},
        {"PPM maxval 0", Text("P6 1 1 0\nabc")},
        {"PPM maxval too big", Text("P6 1 1 65536\nabcdef")},
        {"PPM huge size", Text("P6 100000 100000 255\n")},
        {"PPM ascii sample missing", Text("P3 1 1 255 1 2")},
        {"PPM header only", Text("P6")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        image.width = 77;
        EXPECT_EQ(DecodeImageMemory(c.bytes.data(), c.bytes.size(), &image), D3DRMERR_BADFILE);
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.pixels.empty());
    }
}

TEST(ImageDecoder, FilesFromDisk) {
    Image image;
    EXPECT_EQ(DecodeImageFile("/nonexistent/quorrel/none.bmp", &image), D3DRMERR_FILENOTFOUND);
    const auto path = std::filesystem::temp_directory_path() / "quorrel_core_decoder.ppm";
    {
        std::ofstream out(path, std::ios::binary);
        out << "P3 1 1 255 10 20 30";
    }
    ASSERT_EQ(DecodeImageFile(path.string(), &image), D3DRM_OK);
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xFF0A141Eu}));
    std::filesystem::remove(path);
    // A folder or a pipe nothing writes to is refused at once.
    EXPECT_EQ(DecodeImageFile(std::filesystem::temp_directory_path().string(), &image), D3DRMERR_FILENOTFOUND);
    const auto pipe = std::filesystem::temp_directory_path() / "quorrel_core_decoder_pipe.bmp";
    std::filesystem::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(DecodeImageFile(pipe.string(), &image), D3DRMERR_FILENOTFOUND);
    std::filesystem::remove(pipe);
}

// Sets Qt's process-wide image allocation limit for one test and puts the
// program's value back however the test ends.
struct AllocationLimit {
    int saved = QImageReader::allocationLimit();
    explicit AllocationLimit(int megabytes) { QImageReader::setAllocationLimit(megabytes); }
    ~AllocationLimit() { QImageReader::setAllocationLimit(saved); }
};

std::uint32_t Pattern(int x, int y) {
    return 0xFF000000u | ((x * 7u) & 0xFF) << 16 | ((y * 13u) & 0xFF) << 8 | ((x + y) & 0xFF);
}

TEST(ImageDecoder, BitmapsLargerThanTheProgramsLimitDecodeAndLeaveItAlone) {
    AllocationLimit limit(1);  // 1 MiB: each of these needs more in one piece
    constexpr int kW = 700, kH = 600;
    auto rows24 = [](bool topDown) {
        Bytes out;
        for (int i = 0; i < kH; ++i) {
            const int y = topDown ? i : kH - 1 - i;
            for (int x = 0; x < kW; ++x) Bgr(out, Pattern(x, y));
        }
        return out;  // 700 * 3 is a multiple of 4: no row padding
    };
    Bytes grey;  // palette index i is grey level i
    for (int i = 0; i < 256; ++i) Append(grey, {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
    Bytes rows8;
    for (int i = 0; i < kH; ++i)
        for (int x = 0; x < 2 * kW; ++x) rows8.push_back(static_cast<std::uint8_t>(x + kH - 1 - i));

    const struct {
        const char* name;
        Bytes file;
        int width;
        bool indexed;
    } cases[] = {
        {"24-bit bottom-up", Bmp(kW, kH, 24, 0, {}, rows24(false)), kW, false},
        {"24-bit top-down", Bmp(kW, -kH, 24, 0, {}, rows24(true)), kW, false},
        {"24-bit core header", Bmp(kW, kH, 24, 0, {}, rows24(false), true), kW, false},
        {"8-bit palette", Bmp(2 * kW, kH, 8, 0, grey, rows8), 2 * kW, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        ASSERT_EQ(DecodeImageMemory(c.file.data(), c.file.size(), &image), D3DRM_OK);
        EXPECT_EQ(QImageReader::allocationLimit(), 1);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, kH);
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t level = (x + y) & 0xFF;
                const std::uint32_t want =
                    c.indexed ? 0xFF000000u | level << 16 | level << 8 | level : Pattern(x, y);
                wrong += image.pixels[static_cast<std::size_t>(y) * c.width + x] != want;
            }
        EXPECT_EQ(wrong, 0);
    }

    // A bitmap declaring the largest size with almost no pixels is refused
    // before anything is allocated for it.
    Image image;
    const Bytes huge = Bmp(16384, 16384, 32, 0, {}, Bytes(64, 0));
    EXPECT_EQ(DecodeImageMemory(huge.data(), huge.size(), &image), D3DRMERR_BADFILE);
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_EQ(QImageReader::allocationLimit(), 1);
}

}  // namespace
