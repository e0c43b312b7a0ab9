#include <gtest/gtest.h>

#include <algorithm>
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

// Fed in pieces of any size, as a load reads a file, the scan answers as it
// does over the whole text: keywords and their comment-cut forms lying
// across one or several piece edges included. Only a token running on over
// more than 64 KB of comments may count as found where the whole text says
// otherwise.
TEST(RecordScan, PiecesGiveTheWholeTextsAnswer) {
    std::vector<std::string> texts = {
        "xof 0302txt 0064\nFrame Q { }\n// QR_ Lig ht\n",
        std::string("QR_Li# note\n  ght A") + kLightBody,
        std::string("Q/\nR_Light A") + kLightBody,
        std::string("template T { {x} }QR_Light A") + kLightBody,
        std::string("xQR_Light A") + kLightBody,
        std::string("QR_Light# c\n A") + kLightBody,
        "x QR_Wrap",
        "x QR_Wra",
        "}QR_Wrap",
        std::string(300, 'Q') + " QQR_Light",
    };
    for (std::size_t at = 0; at < 24; ++at) {
        std::string t(40, 'x');
        t.replace(at, 10, " QR_Light ");
        texts.push_back(t);
        t = std::string(40, 'x');
        t.replace(at, 11, "\tQR_#c\nWrap");
        texts.push_back(t);
    }
    for (const std::string& text : texts) {
        const bool whole = MayHoldRecords(text);
        for (std::size_t piece : {1, 2, 3, 5, 7, 11, 40, 1000}) {
            RecordScanner scanner;
            for (std::size_t at = 0; at < text.size(); at += piece)
                scanner.Feed(text.data() + at, std::min(piece, text.size() - at));
            EXPECT_EQ(scanner.Finish(), whole) << "piece " << piece << ": " << text;
            EXPECT_EQ(scanner.Fed(), text.size());
        }
    }
    // A keyword cut by a comment of 70 KB: undecided past 64 KB, so found.
    const std::string longComment = "a QR_#" + std::string(70000, 'c') + "\nLite";
    ASSERT_FALSE(MayHoldRecords(longComment));
    RecordScanner scanner;
    scanner.Feed(longComment.data(), 1000);
    scanner.Feed(longComment.data() + 1000, longComment.size() - 1000);
    EXPECT_TRUE(scanner.Finish());
}

// A load may stop reading before a file's end: the scan goes on from there.
TEST(RecordScan, ScansWhatTheLoadDidNotRead) {
    const std::string bytes = std::string(5000, 'x') + " QR_Wrap W" + std::string(5000, 'y');
    const std::string path = WriteTemp("scan_rest.x", bytes);
    for (std::size_t read : {std::size_t{0}, std::size_t{100}, std::size_t{5003}, bytes.size()}) {
        RecordScanner scanner;
        scanner.Feed(bytes.data(), read);
        ASSERT_EQ(ScanRestOfFile(path.c_str(), scanner), D3DRM_OK) << read;
        EXPECT_TRUE(scanner.Found()) << read;
        EXPECT_EQ(scanner.Fed(), bytes.size()) << read;
    }
    std::remove(path.c_str());
}
