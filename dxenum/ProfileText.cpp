/*
 * Keeps one INI file's bytes together with lines_, their line ranges, and edits the bytes in
 * place. Write refuses entries through RefusedProfileEntry, locates the section with FindSection
 * and the key with FindKeyEquals, then picks ReplaceValue, AddKey or AddSection. Every edit shifts
 * byte offsets, so lines_ is rebuilt from bytes_ after each Write; the private helpers expect
 * lines_ to match bytes_ when they are called.
 */
#include "dxenum/ProfileText.h"

#include <utility>

namespace {

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string SectionProblem(std::string_view section) {
    if (HasLineBreak(section)) return "a section name cannot hold a line break";
    if (section.find(']') != std::string_view::npos) return "a section name cannot hold ']'";
    if (TrimBlanks(section).empty()) return "the section name is empty";
    return {};
}

std::string KeyProblem(std::string_view key) {
    if (HasLineBreak(key)) return "a key name cannot hold a line break";
    if (key.find('=') != std::string_view::npos) return "a key name cannot hold '='";
    const std::string_view name = TrimBlanks(key);
    if (name.empty()) return "the key name is empty";
    if (name.front() == ';' || name.front() == '#' || name.front() == '[')
        return "a key name cannot start with ';', '#' or '['";
    return {};
}

}  // namespace

std::string RefusedProfileEntry(std::string_view section, std::string_view key, std::string_view value) {
    // Checks run section, then key, then value, and only the first problem is reported: a valid
    // section with key "a=b" gives "a key name cannot hold '='".
    std::string problem = SectionProblem(section);
    if (problem.empty()) problem = KeyProblem(key);
    if (problem.empty() && HasLineBreak(value)) problem = "a value cannot hold a line break";
    return problem;
}

// bytes_ is declared before lines_, so it is already filled when SplitProfileLines reads it here.
ProfileText::ProfileText(std::string bytes) : bytes_(std::move(bytes)), lines_(SplitProfileLines(bytes_)) {}

const std::string& ProfileText::Bytes() const { return bytes_; }

void ProfileText::Write(std::string_view section, std::string_view key, std::string_view value) {
    if (!RefusedProfileEntry(section, key, value).empty()) return;
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    if (const auto range = FindSection(section)) {
        if (const auto equals = FindKeyEquals(*range, key))
            ReplaceValue(*equals, value);
        else
            AddKey(*range, key, value);
    } else {
        AddSection(section, key, value);
    }
    // Without this re-split the next lookup would use offsets from before the edit.
    lines_ = SplitProfileLines(bytes_);
}

std::optional<std::string> ProfileText::Read(std::string_view section, std::string_view key) const {
    const auto range = FindSection(TrimBlanks(section));
    if (!range) return std::nullopt;
    const auto equals = FindKeyEquals(*range, TrimBlanks(key));
    if (!equals) return std::nullopt;
    const std::size_t lineEnd = bytes_.find_first_of("\r\n", *equals);
    // The value runs from the byte after '=' to the line break or the end of the text; for "Shades
    // = 32\r\n" it is " 32", trimmed to "32".
    const std::string_view rest = std::string_view(bytes_).substr(*equals + 1, lineEnd == std::string::npos ? std::string::npos : lineEnd - *equals - 1);
    return std::string(TrimBlanks(rest));
}

std::optional<ProfileText::SectionRange> ProfileText::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = ProfileSectionName(ProfileLineText(bytes_, lines_[i]));
        if (!name || !SameProfileName(*name, section)) continue;
        // The section ends at the next line that parses as a header, whatever its name, so a later
        // header of the same name starts a section that is never searched.
        std::size_t end = i + 1;
        while (end < lines_.size() && !ProfileSectionName(ProfileLineText(bytes_, lines_[end]))) ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> ProfileText::FindKeyEquals(const SectionRange& range, std::string_view key) const {
    for (std::size_t i = range.headerLine + 1; i < range.endLine; ++i) {
        const std::string_view text = ProfileLineText(bytes_, lines_[i]);
        const auto equals = ProfileKeyEquals(text);
        // text.data() points into bytes_ past any byte order mark, so its distance from
        // bytes_.data() plus the in-line offset is the position of '=' in the whole file.
        if (equals && SameProfileName(TrimBlanks(text.substr(0, *equals)), key))
            return static_cast<std::size_t>(text.data() - bytes_.data()) + *equals;
    }
    return std::nullopt;
}

void ProfileText::ReplaceValue(std::size_t equals, std::string_view value) {
    // The spacing after '=' stays unless the value brings its own, so that
    // writing the same value again changes nothing.
    std::size_t start = equals + 1;
    const bool ownSpacing = !value.empty() && (value.front() == ' ' || value.front() == '\t');
    if (!ownSpacing)
        while (start < bytes_.size() && (bytes_[start] == ' ' || bytes_[start] == '\t')) ++start;
    // end stops at the line break, so the break is kept: "Dither=1\n" with value "0" becomes
    // "Dither=0\n".
    std::size_t end = bytes_.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes_.size();
    bytes_.replace(start, end - start, value);
}

void ProfileText::AddKey(const SectionRange& range, std::string_view key, std::string_view value) {
    // Starting from the header puts a new key right after the header when the section has no key
    // lines; comments and other lines after the last key stay below the new line.
    std::size_t after = range.headerLine;
    for (std::size_t i = range.headerLine + 1; i < range.endLine; ++i)
        if (ProfileKeyEquals(ProfileLineText(bytes_, lines_[i]))) after = i;
    std::string line;
    line.append(key).append("=").append(value).append(ProfileLineBreak(bytes_));
    InsertAfterLine(after, line);
}

void ProfileText::AddSection(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view lineBreak = ProfileLineBreak(bytes_);
    std::string lines;
    lines.append("[").append(section).append("]").append(lineBreak);
    lines.append(key).append("=").append(value).append(lineBreak);
    // An empty file has no line to insert after, so the header and key lines are appended as they
    // are, each ending in "\n".
    if (lines_.empty()) {
        bytes_.append(lines);
        return;
    }
    InsertAfterLine(lines_.size() - 1, lines);
}

void ProfileText::InsertAfterLine(std::size_t index, const std::string& lines) {
    const ProfileLine& line = lines_[index];
    // When the line already ends in a break, inserting at next puts the new lines right after it,
    // which for the last line is the end of the text.
    if (line.next == line.end) {
        // The file's last line, unterminated.
        bytes_.append(ProfileLineBreak(bytes_)).append(lines);
        return;
    }
    bytes_.insert(line.next, lines);
}
