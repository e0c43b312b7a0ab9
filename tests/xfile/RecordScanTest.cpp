#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "error/ScriptedUi.h"
#include "xfile/RecordScan.h"
#include "xfile/SceneReader.h"

namespace {

const char* const kLightBody =
    " {\n \"ScLamp\";\n \"\";\n 1;\n 1.0; 0.0; 0.0;;\n 1.0; 1.0; 1.0;;\n 0.5;\n 10.0;\n}\n";

// Whether the light passes really make a light from text, over a frame of
// their own named ScLamp.
bool PassesMakeALight(const std::string& text) {
    RefPtr<IDirect3DRM> rm;
    RefPtr<IDirect3DRMFrame> scope, lamp;
    Direct3DRMCreate(rm.Put());
    rm->CreateFrame(nullptr, scope.Put());
    rm->CreateFrame(scope.Get(), lamp.Put());
    lamp->SetName("ScLamp");
    ReadSceneExtensions(text, scope.Get());
    return !lamp->Lights().empty();
}

std::string WriteTemp(const char* name, const std::string& bytes) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

// The scan may answer yes for a file without records, but never no for a
// file the passes find a record in: each row says what the passes do with
// the text and what the scan must answer.
TEST(RecordScan, NeverSkipsAFileThePassesReadARecordFrom) {
    ScriptedUi ui;
    TUi* previous = SetUi(&ui);
    const struct {
        const char* label;
        std::string text;
        bool light;  // the passes make a light
        bool scan;   // the scan's answer
    } kCases[] = {
        {"no record", "xof 0302txt 0064\nFrame Q { }\n// QR_ Lig ht\n", false, false},
        {"record", std::string("QR_Light A") + kLightBody, true, true},
        {"keyword cut by a comment", std::string("QR_Li# note\n  ght A") + kLightBody, true, true},
        {"first letter then a comment", std::string("Q/\nR_Light A") + kLightBody, true, true},
        {"record right after a template",
         std::string("template T { {x} }QR_Light A") + kLightBody, true, true},
        {"keyword glued to what is before", std::string("xQR_Light A") + kLightBody, false, false},
        {"keyword glued to a comment", std::string("QR_Light# c\n A") + kLightBody, false, false},
        {"word running on over a comment into the keyword",
         std::string("ab#c\nQR_Light A") + kLightBody, false, true},
        {"keyword after a word with a t", std::string("at\tQR_Light A") + kLightBody, true, true},
        {"keyword inside a string", "Frame F { \"QR_Light\"; }\n", false, false},
        {"wrap keyword as the last bytes", "x QR_Wrap", false, true},
        {"leading part as the last bytes", "x QR_Wra", false, false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(PassesMakeALight(c.text), c.light) << c.label;
        EXPECT_EQ(MayHoldRecords(c.text), c.scan) << c.label;
    }
    SetUi(previous);
}

// The file scan reads pieces of 1 MB and looks at the last 64 KB of each
// again with the next: a keyword lying across either edge, a keyword cut by
// a comment that runs across a piece, or one ending the file must be seen.
TEST(RecordScan, FindsKeywordsAcrossPieceBoundaries) {
    constexpr std::size_t kPiece = 1u << 20, kOverlap = 1u << 16;
    const std::string filler(kPiece + 64, 'x');
    std::vector<std::size_t> offsets;
    for (std::size_t edge : {kPiece - kOverlap, kPiece})
        for (std::size_t at = edge - 10; at <= edge + 1; ++at) offsets.push_back(at);
    for (std::size_t at : offsets) {
        std::string bytes = filler;
        bytes.replace(at, 10, " QR_Light ");
        const std::string path = WriteTemp("scan_boundary.x", bytes);
        bool mayHold = false;
        ASSERT_EQ(ScanForRecords(path.c_str(), &mayHold), D3DRM_OK) << at;
        EXPECT_TRUE(mayHold) << at;
        std::remove(path.c_str());
    }
    const struct {
        const char* label;
        std::string bytes;
        bool mayHold;
    } kFiles[] = {
        {"no keyword", filler, false},
        {"keyword ends the file", filler + " QR_Wrap", true},
        {"keyword cut by a long comment",
         std::string(kPiece - 100, ' ') + "QR_#" + std::string(1000, 'c') + "\nWrap", true},
        {"empty file", "", false},
    };
    for (const auto& f : kFiles) {
        const std::string path = WriteTemp("scan_file.x", f.bytes);
        bool mayHold = !f.mayHold;
        ASSERT_EQ(ScanForRecords(path.c_str(), &mayHold), D3DRM_OK) << f.label;
        EXPECT_EQ(mayHold, f.mayHold) << f.label;
        std::remove(path.c_str());
    }
    bool mayHold = true;
    EXPECT_EQ(ScanForRecords("/no/such/file.x", &mayHold), D3DRMERR_FILENOTFOUND);
    EXPECT_FALSE(mayHold);
}
