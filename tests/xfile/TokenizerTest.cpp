/*
 * Tests NextToken and SkipBlock from the xfile scene reader on short texts read through a
 * TTextCursor. Each NextToken case is a list of Steps. RunSteps runs the steps in order on one
 * cursor, so each read starts where the one before it stopped. SkipBlock cases start the cursor
 * just inside a block and compare the text left after the skip.
 */
#include <gtest/gtest.h>

#include <vector>

#include "xfile/SceneReader.h"

namespace {
// One NextToken call and what it should give. The tables show the limit counts a terminator: a
// limit of 10 keeps at most 9 characters ("MeshMater"), and a limit of 4 keeps 3 ("abc").
struct Step {
    char delimiter;     // 0: up to whitespace
    std::size_t limit;  // 0: none
    bool found;         // what NextToken returns
    const char* token;
};

void RunSteps(const char* label, const char* text, const std::vector<Step>& steps) {
    TTextCursor cursor{std::string_view(text)};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The token is preset so that an expected empty token, such as the middle field of
        // "1.5;;2", proves NextToken cleared it rather than leaving it as it was.
        std::string token = "garbage";
        // The label and the step index are in every failure message, so a failing row of the table
        // can be found.
        EXPECT_EQ(NextToken(cursor, &token, steps[i].limit, steps[i].delimiter), steps[i].found)
            << label << " step " << i;
        // The token is only compared when a read succeeds; on a failed read its contents are not
        // checked.
        if (steps[i].found) {
            EXPECT_EQ(token, steps[i].token) << label << " step " << i;
        }
    }
}
}  // namespace

TEST(NextToken, Table) {
    const struct {
        const char* label;
        const char* text;
        std::vector<Step> steps;
    } kCases[] = {
        {"keyword then name", "QR_Wrap Box {\n \"\";",
         {{0, 10, true, "QR_Wrap"}, {'{', 256, true, "Box"}, {';', 256, true, "\"\""}}},
        {"spaces in a name are dropped", "QR_Light My  Lamp {", {{0, 10, true, "QR_Light"},
                                                              {'{', 256, true, "MyLamp"}}},
        {"quoted string keeps its quotes", " \"The Scene\";\n", {{';', 256, true, "\"TheScene\""}}},
        {"empty field of ;;", "1.5;;2", {{';', 0, true, "1.5"}, {';', 0, true, ""},
                                        {';', 0, true, "2"}}},
        {"comments before a token", "# one\n// two\n  \t\r\nword rest",
         {{0, 10, true, "word"}, {0, 10, true, "rest"}}},
        {"comment inside a field", "1.0 # note ; not a delimiter\n ;2;",
         {{';', 0, true, "1.0"}, {';', 0, true, "2"}}},
        {"token goes on after an abutting comment", "ab#c\n de f", {{0, 0, true, "abde"},
                                                                    {0, 0, true, "f"}}},
        {"only filler", "  # nothing\n  ", {{0, 10, false, ""}}},
        {"comment to the end inside a token", "ab# tail", {{0, 10, false, ""}}},
        {"empty text", "", {{0, 10, false, ""}}},
        {"token at the very end", "last", {{0, 10, true, "last"}, {0, 10, false, ""}}},
        // Over-long tokens are cut but read whole: nothing spills into the next read.
        {"long keyword", "MeshMaterialList {", {{0, 10, true, "MeshMater"}, {'{', 0, true, ""}}},
        {"long keyword hiding a keyword", "abcdefghiQR_Light x", {{0, 10, true, "abcdefghi"},
                                                               {0, 10, true, "x"}}},
        {"name longer than the limit", "abcdefgh;next;", {{';', 4, true, "abc"},
                                                          {';', 4, true, "nex"}}},
    };
    // All cases run even after one fails, because EXPECT_* does not stop the test.
    for (const auto& c : kCases) RunSteps(c.label, c.text, c.steps);
}

// With a null token the text is still read and used up. The first read stops at '}' and sets
// delimited. The second read takes "y" and returns true, but it reaches the end of the text before
// any '}', so delimited is false.
TEST(NextToken, ReportsWhetherTheDelimiterWasMet) {
    TTextCursor cursor{std::string_view(" x }  y")};
    bool delimited = false;
    EXPECT_TRUE(NextToken(cursor, nullptr, 0, '}', &delimited));
    EXPECT_TRUE(delimited);
    EXPECT_TRUE(NextToken(cursor, nullptr, 0, '}', &delimited));
    EXPECT_FALSE(delimited);  // the text ended first
    EXPECT_TRUE(cursor.AtEnd());
}

// SkipBlock is expected to leave the cursor just after the brace that closes the block it starts
// in, skipping nested blocks and braces inside comments.
TEST(SkipBlock, Table) {
    const struct {
        const char* label;
        const char* text;  // the cursor starts just inside a block
        const char* rest;  // what follows the closing brace
    } kCases[] = {
        {"flat", " a; b; } after", " after"},
        {"nested", " { { } } x } after", " after"},
        {"brace in a comment", " # } not this\n } after", " after"},
        {"brace in a slash comment", " // {\n } after", " after"},
        {"brace in quotes counts", " \"}\" } after", "\" } after"},
        {"unclosed", " { never", ""},
    };
    // Each case builds a fresh cursor over its own text.
    for (const auto& c : kCases) {
        std::string_view text(c.text);
        TTextCursor cursor{text};
        // Quotes get no special treatment here: in " \"}\" } after" the '}' inside the quotes
        // closes the block, so the rest still starts with a quote. With no closing brace
        // ("unclosed"), the cursor runs to the end and the rest is empty.
        SkipBlock(cursor);
        // The rest is rebuilt from pos and end, so this also checks that pos never passes end.
        EXPECT_EQ(std::string_view(cursor.pos, cursor.end - cursor.pos), c.rest) << c.label;
    }
}
