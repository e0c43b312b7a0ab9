// Editing INI text key by key: what a write changes, what it must leave
// alone byte for byte, and which names it refuses.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dxenum/ProfileText.h"

using namespace std::string_literals;

namespace {

// One table row: the text before, the entries written in order, and the exact bytes expected
// after.
struct Case {
    const char* name;
    std::string before;
    std::vector<ProfileEntry> entries;
    std::string after;
};

// A hand-written file with a comment before any section, a comment inside a section and blank
// lines between sections. Edits may touch only the D3DRMDevice keys.
const std::string kForeign =
    "; written by hand\n"
    "[Other]\n"
    "x=5\n"
    "\n"
    "[D3DRMDevice]\n"
    "# device\n"
    "Dither=0\n"
    "Shades=32\n"
    "\n"
    "[Tail]\n"
    "z=1\n";

// New lines take the file's first line break, and LF when it has none. For example,
// "[S]\r\na=1\nb=2\n" plus c=3 ends in "c=3\r\n". A key replaces the first matching line in the
// first matching section. A new key goes after that section's last line with '=' (or right after
// its header when it has none), before comments, blank lines and the next header.
const Case kCases[] = {
    {"EmptyFileGetsLfLines", "", {{"D3DRMDevice", "Dither", "1"}, {"D3DRMDevice", "Shades", "256"}, {"Main", "Front", "1"}},
     "[D3DRMDevice]\nDither=1\nShades=256\n[Main]\nFront=1\n"},
    {"ForeignSectionsAndCommentsStay", kForeign, {{"D3DRMDevice", "Dither", "1"}, {"D3DRMDevice", "Quality", "137"}},
     "; written by hand\n[Other]\nx=5\n\n[D3DRMDevice]\n# device\nDither=1\nShades=32\nQuality=137\n\n[Tail]\nz=1\n"},
    {"CrlfFileGetsCrlfLines", "[S]\r\na=1\r\n", {{"S", "b", "2"}, {"T", "c", "3"}},
     "[S]\r\na=1\r\nb=2\r\n[T]\r\nc=3\r\n"},
    {"LoneCrFileGetsCrLines", "[S]\ra=1\r", {{"S", "b", "2"}}, "[S]\ra=1\rb=2\r"},
    {"FirstLineBreakDecides", "[S]\r\na=1\nb=2\n", {{"S", "c", "3"}}, "[S]\r\na=1\nb=2\nc=3\r\n"},
    {"UnterminatedKeyLineGetsEnded", "[S]\na=1", {{"S", "b", "2"}}, "[S]\na=1\nb=2\n"},
    {"UnterminatedFileGetsBreakBeforeSection", "[S]\na=1", {{"T", "c", "3"}}, "[S]\na=1\n[T]\nc=3\n"},
    {"UnterminatedCrlfFile", "[S]\r\na=1", {{"T", "c", "3"}}, "[S]\r\na=1\r\n[T]\r\nc=3\r\n"},
    {"UnterminatedHeaderOnly", "[S]", {{"S", "a", "1"}}, "[S]\na=1\n"},
    {"ReplacingLastLineKeepsItUnterminated", "[S]\na=1", {{"S", "a", "22"}}, "[S]\na=22"},
    {"BlankLinesOnlyFile", "\n\n", {{"S", "a", "1"}}, "\n\n[S]\na=1\n"},
    {"FirstOfTwoKeyLinesIsReplaced", "[S]\na=1\na=2\n", {{"S", "a", "9"}}, "[S]\na=9\na=2\n"},
    {"BlanksAroundEqualsKept", "[S]\n  a  =  1  \n", {{"S", "a", "5"}}, "[S]\n  a  =  5\n"},
    {"ValueWithItsOwnSpacingReplacesOld", "[S]\na =\t1\n", {{"S", "a", "  2"}}, "[S]\na =  2\n"},
    {"InlineTextAfterValueIsPartOfIt", "[S]\na=1 ; old\n", {{"S", "a", "2"}}, "[S]\na=2\n"},
    {"EmptyValueBothWays", "[S]\na=\nb=1\n", {{"S", "a", "x"}, {"S", "b", ""}}, "[S]\na=x\nb=\n"},
    {"ValueWrittenAsGiven", "", {{"S", "a", " =;[x] "}}, "[S]\na= =;[x] \n"},
    {"NamesMatchWithoutCaseOrBlanks", "[ d3drmdevice ]\n\tDITHER = 0\n", {{" D3DRMDevice", "Dither ", "1"}},
     "[ d3drmdevice ]\n\tDITHER = 1\n"},
    {"NewNamesWrittenTrimmed", "", {{"  Main\t", " Back ", "5"}}, "[Main]\nBack=5\n"},
    {"HeaderMayBeIndentedAndFollowed", "  [S] ; note\na=1\n", {{"S", "a", "2"}}, "  [S] ; note\na=2\n"},
    {"CommentsAreNoKeys", "[S]\n;a=1\n#a=2\nb=0\n", {{"S", "a", "3"}}, "[S]\n;a=1\n#a=2\nb=0\na=3\n"},
    {"SectionWithoutKeysGetsKeyAfterHeader", "[S]\n; none yet\n\n[T]\n", {{"S", "a", "1"}},
     "[S]\na=1\n; none yet\n\n[T]\n"},
    {"BlankLinesStayBeforeNextSection", "[S]\na=1\n\n\n[T]\n", {{"S", "b", "2"}}, "[S]\na=1\nb=2\n\n\n[T]\n"},
    {"KeysBeforeAnySectionBelongToNone", "a=1\n[S]\nb=2\n", {{"S", "a", "5"}}, "a=1\n[S]\nb=2\na=5\n"},
    {"OnlyFirstSectionOfANameCounts", "[S]\na=1\n[s]\nb=2\n", {{"S", "b", "3"}}, "[S]\na=1\nb=3\n[s]\nb=2\n"},
    {"SectionNameIsNoPrefixMatch", "[Main2]\na=1\n", {{"Main", "a", "2"}}, "[Main2]\na=1\n[Main]\na=2\n"},
    {"KeyNameIsNoPrefixMatch", "[S]\nab=1\n", {{"S", "a", "2"}}, "[S]\nab=1\na=2\n"},
    {"KeyWithoutEqualsStays", "[S]\nfoo\nb=1\nbar\n", {{"S", "foo", "2"}}, "[S]\nfoo\nb=1\nfoo=2\nbar\n"},
    {"OpenBracketWithoutCloseIsNoHeader", "[S\nfoo\n[T]\nbar\n", {{"T", "k", "v"}, {"S", "k", "w"}},
     "[S\nfoo\n[T]\nk=v\nbar\n[S]\nk=w\n"},
    {"Utf8BomKeptAndSkipped", "\xEF\xBB\xBF[S]\na=1\n", {{"S", "a", "2"}}, "\xEF\xBB\xBF[S]\na=2\n"},
    {"NulBytesKept", "[S]\0\na=1\0\n\0=\0\n"s, {{"S", "a", "2"}, {"S", "b", "3"}}, "[S]\0\na=2\n\0=\0\nb=3\n"s},
};

// Makes gtest print a failing parameter by its case name instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProfileTextTable : public ::testing::TestWithParam<Case> {};

// Every case is checked three ways: the exact bytes, idempotence, and read-back.
TEST_P(ProfileTextTable, WritesGiveExactBytesAndReadBack) {
    const Case& c = GetParam();
    ProfileText text(c.before);
    for (const ProfileEntry& e : c.entries) text.Write(e.section, e.key, e.value);
    EXPECT_EQ(text.Bytes(), c.after);
    // Writing the same entries to the result must change nothing, so no second line or section
    // appears for an existing key.
    ProfileText again(text.Bytes());
    for (const ProfileEntry& e : c.entries) again.Write(e.section, e.key, e.value);
    EXPECT_EQ(again.Bytes(), c.after) << "writing the same entries twice must change nothing more";
    // Every key reads back, from the edited text and from the same bytes read afresh.
    const ProfileText reread(text.Bytes());
    for (const ProfileEntry& e : c.entries) {
        // Read returns values without surrounding blanks, so the expected value is trimmed too;
        // for example "  2" reads back as "2".
        std::string value = e.value;
        while (!value.empty() && value.back() == ' ') value.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        EXPECT_EQ(text.Read(e.section, e.key), value) << e.section << "/" << e.key;
        EXPECT_EQ(reread.Read(e.section, e.key), value) << e.section << "/" << e.key;
    }
}

// The lambda names each instance after its case, so gtest's names need only letters, digits and
// underscores, as every name in kCases has.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileTextTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(ProfileText, ReadsWhatTheFileSays) {
    const ProfileText text("[S]\n k = v 1 \t\n;c=2\n[T]\nc=3\nflag\n"s);
    // Section and key match without regard to case or blanks, and the value keeps its inner space
    // but loses the trailing space and tab.
    EXPECT_EQ(text.Read("s", "K"), "v 1");
    // ";c=2" is a comment, so section S has no key c even though the line contains '='.
    EXPECT_EQ(text.Read("S", "c"), std::nullopt) << "a comment is no key";
    EXPECT_EQ(text.Read("T", "c"), "3");
    EXPECT_EQ(text.Read("T", "flag"), std::nullopt) << "a line without '=' is no key";
    EXPECT_EQ(text.Read("U", "c"), std::nullopt);
}

// A 1 MiB line before the key, the replaced value and a 1 MiB new value must all come out whole,
// with nothing cut or split.
TEST(ProfileText, LongLinesStayWhole) {
    const std::string longLine(1 << 20, 'x');
    const std::string before = "[S]\n" + longLine + "\na=" + longLine + "\n";
    ProfileText text(before);
    text.Write("S", "a", "1");
    text.Write("S", "b", longLine);
    EXPECT_EQ(text.Bytes(), "[S]\n" + longLine + "\na=1\nb=" + longLine + "\n");
}

// Each row would break the file's line, section or key structure if written as given.
TEST(ProfileText, RefusesEntriesThatWouldChangeTheStructure) {
    const struct {
        const char* what;
        std::string section, key, value;
    } kRefused[] = {
        {"line feed in section", "A\nB", "k", "v"},
        {"carriage return in section", "A\rB", "k", "v"},
        {"bracket in section", "A]B", "k", "v"},
        {"empty section", " \t", "k", "v"},
        {"line feed in key", "S", "k\nx", "v"},
        {"equals in key", "S", "k=x", "v"},
        {"empty key", "S", "", "v"},
        {"key read as comment", "S", " ;k", "v"},
        {"key read as hash comment", "S", "#k", "v"},
        {"key read as header", "S", "[k]", "v"},
        {"line feed in value", "S", "k", "1\n[T]"},
        {"carriage return in value", "S", "k", "1\r"},
    };
    // A CRLF file with the key already present, so a refused write that slipped through would
    // visibly change the bytes.
    const std::string before = "[S]\r\nk=0\r\n";
    // Every refused entry must give a non-empty reason, and writing it anyway must leave the text
    // byte for byte unchanged.
    for (const auto& r : kRefused) {
        SCOPED_TRACE(r.what);
        EXPECT_NE(RefusedProfileEntry(r.section, r.key, r.value), "");
        ProfileText text(before);
        text.Write(r.section, r.key, r.value);
        EXPECT_EQ(text.Bytes(), before);
    }
    // Characters that only look special where they are harmless.
    EXPECT_EQ(RefusedProfileEntry("[Odd", "k]", "a=b;#[c]"), "");
}

}  // namespace
