#pragma once
// The bytes of one INI file, edited one key at a time the way a program
// keeps its settings file: every byte that a write does not need to touch
// stays as it was.
//
// Reading the file: a section starts at a line "[name]" and runs to the next
// such line; its key lines are "key=value". Names match without ASCII case
// and without the blanks around them; the value is the text after the first
// '=' with its surrounding blanks dropped. Only the first section of a name
// and, in it, the first line of a key count. Lines starting with ';' or '#'
// are comments, lines without '=' are kept but are no keys.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dxenum/ProfileLines.h"

struct ProfileEntry {
    std::string section, key, value;
};

// Why an entry cannot be written without changing the file's structure (a
// line break anywhere, ']' in a section name, '=' in a key, a name that is
// empty or a key that would read as a comment or a header), or "" when it
// can be.
std::string RefusedProfileEntry(std::string_view section, std::string_view key, std::string_view value);

class ProfileText {
public:
    explicit ProfileText(std::string bytes = {});

    // Writes `value` as given. An existing key keeps its line up to the
    // blanks after '=' (up to '=' when the value starts with a blank) and its
    // line break; the rest of the line becomes the value. A new key goes on a line of its own after the section's last
    // key line (after the header when it has none); a new section goes at
    // the end of the file. Added lines end with the file's first line break
    // ("\n" when it has none), and an unterminated line they follow gets one.
    // Names are written without their surrounding blanks. A refused entry
    // (see RefusedProfileEntry) changes nothing.
    void Write(std::string_view section, std::string_view key, std::string_view value);

    std::optional<std::string> Read(std::string_view section, std::string_view key) const;

    const std::string& Bytes() const;

private:
    // Line indices: the header of `section` and one past the section's last
    // line; nullopt when the file has no such section.
    struct SectionRange {
        std::size_t headerLine, endLine;
    };
    std::optional<SectionRange> FindSection(std::string_view section) const;
    // Byte offset of the first '=' of `key`'s line in the section.
    std::optional<std::size_t> FindKeyEquals(const SectionRange& range, std::string_view key) const;
    void ReplaceValue(std::size_t equals, std::string_view value);
    void AddKey(const SectionRange& range, std::string_view key, std::string_view value);
    void AddSection(std::string_view section, std::string_view key, std::string_view value);
    // Inserts `lines` after line `index`, ending that line first if needed.
    void InsertAfterLine(std::size_t index, const std::string& lines);

    std::string bytes_;
    std::vector<ProfileLine> lines_;
};
