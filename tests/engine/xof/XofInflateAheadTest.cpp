// Large compressed files are inflated ahead on a second thread: they must
// read as their plain form does, and a bad block must still fail the read
// with the block named, after everything before it was handed over.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "XofTestUtil.h"
#include "engine/xof/Mszip.h"

namespace {

// A text mesh of about 12 MB: a grid of vertices and triangle faces.
std::string LargeTextBody() {
    const int side = 700;
    std::string t = "\nMesh Grid {\n" + std::to_string(side * side) + ";\n";
    for (int i = 0; i < side * side; ++i)
        t += std::to_string(i % side) + ".25;" + std::to_string(i / side) + ".5;0.125;" + (i + 1 < side * side ? ",\n" : ";\n");
    const int faces = 2 * (side - 1) * (side - 1);
    t += std::to_string(faces) + ";\n";
    int written = 0;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            t += "3;" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(d) + ";,\n";
            t += "3;" + std::to_string(a) + "," + std::to_string(d) + "," + std::to_string(c) + ";" +
                 (written + 2 < faces ? ",\n" : ";\n");
            written += 2;
        }
    return t + "}\n";
}

// Offset of compressed block `index` (its 4-byte size fields) in a file made by MszipCompress.
std::size_t BlockOffset(const std::string& zip, int index) {
    std::size_t at = 20;
    for (int i = 0; i < index; ++i)
        at += 4 + (static_cast<unsigned char>(zip[at + 2]) | (static_cast<unsigned char>(zip[at + 3]) << 8));
    return at;
}

TEST(XofInflateAhead, LargeCompressedTextReadsAsThePlainText) {
    const std::string body = LargeTextBody();
    ASSERT_GT(body.size(), 10u << 20);
    const std::string zip = xof::MszipCompress("xof 0302tzip0032", body);
    xof::XofDocument plain, inflated;
    xoftest::Parse("xof 0302txt 0032" + body, plain);
    xoftest::Parse(zip, inflated);
    ASSERT_EQ(inflated.meshes.size(), 1u);
    EXPECT_EQ(inflated.meshes[0].geometry.cornerVertex, plain.meshes[0].geometry.cornerVertex);
    EXPECT_EQ(inflated.meshes[0].geometry.positions.size(), plain.meshes[0].geometry.positions.size());
    EXPECT_EQ(0, std::memcmp(inflated.meshes[0].geometry.positions.data(), plain.meshes[0].geometry.positions.data(),
                             plain.meshes[0].geometry.positions.size() * sizeof(D3DVECTOR)));
}

// Binary frames with 1000-character names, about 9 MB: the inflated stream
// is handed out a megabyte at a time, and a name that straddles two pieces
// must read whole.
std::string NamedFramesBody() {
    auto token = [](std::string& s, std::uint16_t t) { s.append(reinterpret_cast<const char*>(&t), 2); };
    auto name = [&](std::string& s, const std::string& n) {
        token(s, 1);
        const auto len = static_cast<std::uint32_t>(n.size());
        s.append(reinterpret_cast<const char*>(&len), 4);
        s += n;
    };
    std::string body;
    for (int i = 0; i < 9000; ++i) {
        name(body, "Frame");
        name(body, std::to_string(i) + std::string(996, static_cast<char>('a' + i % 26)));
        token(body, 10);
        token(body, 11);
    }
    return body;
}

TEST(XofInflateAhead, NamesAcrossPiecesOfTheInflatedStreamReadWhole) {
    const std::string body = NamedFramesBody();
    ASSERT_GT(body.size(), 8u << 20);  // enough to be inflated ahead
    xof::XofDocument plain, inflated;
    xoftest::Parse("xof 0302bin 0032" + body, plain);
    xoftest::Parse(xof::MszipCompress("xof 0302bzip0032", body), inflated);
    ASSERT_EQ(plain.frames.size(), 9000u);
    ASSERT_EQ(inflated.frames.size(), plain.frames.size());
    for (std::size_t i = 0; i < plain.frames.size(); ++i) ASSERT_EQ(inflated.frames[i].name, plain.frames[i].name) << i;
}

TEST(XofInflateAhead, BadBlockFailsTheReadNamingIt) {
    std::string zip = xof::MszipCompress("xof 0302tzip0032", LargeTextBody());
    // Early (the first chunk), in the middle, and the last block.
    int blocks = 0;
    for (std::size_t at = 20; at < zip.size(); ++blocks)
        at += 4 + (static_cast<unsigned char>(zip[at + 2]) | (static_cast<unsigned char>(zip[at + 3]) << 8));
    for (int bad : {3, blocks / 2, blocks - 1}) {
        std::string broken = zip;
        broken[BlockOffset(zip, bad) + 4] = 'X';
        const std::string message = xoftest::ParseError(broken);
        EXPECT_NE(message.find("compressed block " + std::to_string(bad) + ": has no CK signature"), std::string::npos)
            << message;
    }
    // Cut off: the blocks end before the declared size.
    const std::string message = xoftest::ParseError(zip.substr(0, BlockOffset(zip, blocks / 2)));
    EXPECT_NE(message.find("missing"), std::string::npos) << message;
}

TEST(XofInflateAhead, ParseErrorMidFileStopsTheReadAsInThePlainText) {
    // The reader gives up halfway while the inflating thread is ahead of it:
    // the same message as for the plain file, and no thread left behind.
    std::string body = LargeTextBody();
    const std::size_t mid = body.find(".25;", body.size() / 4);
    ASSERT_NE(mid, std::string::npos);
    body[mid + 1] = '@';
    const std::string plain = xoftest::ParseError("xof 0302txt 0032" + body);
    ASSERT_NE(plain.find("line "), std::string::npos) << plain;
    EXPECT_EQ(xoftest::ParseError(xof::MszipCompress("xof 0302tzip0032", body)), plain);
}

}  // namespace
