/*
 * Splits INI text into line ranges and classifies single lines, working only on string_views into
 * the caller's text. SplitProfileLines yields offsets; ProfileLineText turns one range into the
 * parser's view of that line, which ProfileSectionName and ProfileKeyEquals then classify, while
 * TrimBlanks and SameProfileName give the name rules that matching relies on.
 */
#include "dxenum/ProfileLines.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::vector<ProfileLine> SplitProfileLines(std::string_view text) {
    std::vector<ProfileLine> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Example: "a\r\nb\rc" gives ranges {0,1,3}, {3,4,5} and {5,6,6}; the last line has no
        // break, so next equals end, which ends the loop.
        const std::size_t found = text.find_first_of("\r\n", begin);
        ProfileLine line;
        line.begin = begin;
        line.end = found == std::string_view::npos ? text.size() : found;
        line.next = line.end;
        if (line.next < text.size()) {
            // A '\r' counts as half of "\r\n" only when '\n' follows directly; a '\r' as the
            // text's last byte is a break of its own.
            const bool crlf = text[line.next] == '\r' && line.next + 1 < text.size() && text[line.next + 1] == '\n';
            line.next += crlf ? 2 : 1;
        }
        lines.push_back(line);
        begin = line.next;
    }
    return lines;
}

std::string_view ProfileLineBreak(std::string_view text) {
    const std::size_t found = text.find_first_of("\r\n");
    if (found == std::string_view::npos || text[found] == '\n') return "\n";
    // For "x\r" the byte after '\r' lies past the end, substr gives an empty view, and "\r" is
    // returned.
    return text.substr(found + 1, 1) == "\n" ? "\r\n" : "\r";
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool SameProfileName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string_view ProfileLineText(std::string_view text, const ProfileLine& line) {
    std::string_view lineText = text.substr(line.begin, line.end - line.begin);
    if (line.begin == 0 && lineText.starts_with(kUtf8Bom)) lineText.remove_prefix(kUtf8Bom.size());
    return lineText;
}

std::optional<std::string_view> ProfileSectionName(std::string_view lineText) {
    const std::string_view body = TrimBlanks(lineText);
    if (!body.starts_with('[')) return std::nullopt;
    const std::size_t close = body.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // "  [ Video ] ;c" gives "Video"; "[]" gives an empty name, which still counts as a header.
    return TrimBlanks(body.substr(1, close - 1));
}

std::optional<std::size_t> ProfileKeyEquals(std::string_view lineText) {
    const std::string_view body = TrimBlanks(lineText);
    if (body.empty() || body.front() == ';' || body.front() == '#' || body.front() == '[') return std::nullopt;
    // The offset is taken in the untrimmed line, so adding it to the line's start gives a byte
    // position in the whole text.
    const std::size_t equals = lineText.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return equals;
}
