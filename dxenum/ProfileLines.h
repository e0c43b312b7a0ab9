#pragma once
// The lines of an INI file as byte ranges into its text, and what each line
// is. A line ends at "\r\n", "\n" or a lone "\r"; the last line may have no
// break. Nothing here copies or changes the text.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

struct ProfileLine {
    std::size_t begin = 0;  // first byte of the line
    std::size_t end = 0;    // one past its last byte before the line break
    std::size_t next = 0;   // one past the line break (== end when there is none)
};

// Every line of `text` in order; an empty text has no lines.
std::vector<ProfileLine> SplitProfileLines(std::string_view text);

// The first line break of `text` ("\r\n", "\n" or "\r"), or "\n" when it has none.
std::string_view ProfileLineBreak(std::string_view text);

// Space and tab stripped from both ends.
std::string_view TrimBlanks(std::string_view text);

// ASCII letters compared without case.
bool SameProfileName(std::string_view a, std::string_view b);

// A line's bytes as the parser sees them: a UTF-8 byte order mark that opens
// the file is left out of the first line.
std::string_view ProfileLineText(std::string_view text, const ProfileLine& line);

// The section a header line "[name]" opens, blanks around the name dropped.
// Blanks may precede '[' and anything may follow ']'. A line with '[' but no
// ']' is no header.
std::optional<std::string_view> ProfileSectionName(std::string_view lineText);

// For a key line "key=value": the offset of its first '=' within the line.
// Comment lines (';' or '#' first), header-like lines ('[' first) and lines
// without '=' are no key lines.
std::optional<std::size_t> ProfileKeyEquals(std::string_view lineText);
