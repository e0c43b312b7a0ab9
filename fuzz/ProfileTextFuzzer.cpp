// The INI editor over any file and any keys. The input is the old file, then
// for each entry a 0x1E byte and the section, key and value parted by 0x1F
// bytes. After the writes, every written key must read back with its last
// value (blanks around it dropped), from the edited text and from its bytes
// read afresh; every line of the old file must still be there, in order,
// with its line break, only the lines of written keys changing after '=';
// and writing the same entries again must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dxenum/ProfileLines.h"
#include "dxenum/ProfileText.h"

namespace {

constexpr std::size_t kMaxEntries = 8;

std::string_view Field(std::string_view& rest) {
    const std::size_t cut = rest.find('\x1f');
    const std::string_view field = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    return field;
}

std::vector<ProfileEntry> ParseEntries(std::string_view text) {
    std::vector<ProfileEntry> entries;
    while (!text.empty() && entries.size() < kMaxEntries) {
        const std::size_t cut = text.find('\x1e');
        std::string_view rest = text.substr(0, cut);
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
        ProfileEntry e;
        e.section = Field(rest);
        e.key = Field(rest);
        e.value = rest;
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string Folded(std::string_view name) {
    std::string folded(TrimBlanks(name));
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// Whether `line` of the old file may have changed: a key line (in any
// section: the check stays simple) of a key that was written.
bool MayChange(std::string_view text, const ProfileLine& line, const std::vector<ProfileEntry>& written) {
    const std::string_view lineText = ProfileLineText(text, line);
    const auto equals = ProfileKeyEquals(lineText);
    if (!equals) return false;
    const std::string name = Folded(lineText.substr(0, *equals));
    for (const ProfileEntry& e : written)
        if (Folded(e.key) == name) return true;
    return false;
}

bool SameLine(std::string_view oldText, const ProfileLine& oldLine, std::string_view newText, const ProfileLine& newLine,
              bool mayChange) {
    const bool wasUnterminated = oldLine.next == oldLine.end;
    if (!wasUnterminated && oldText.substr(oldLine.end, oldLine.next - oldLine.end) != newText.substr(newLine.end, newLine.next - newLine.end))
        return false;
    const std::string_view before = oldText.substr(oldLine.begin, oldLine.end - oldLine.begin);
    const std::string_view after = newText.substr(newLine.begin, newLine.end - newLine.begin);
    if (!mayChange) return before == after;
    const std::size_t equals = before.find('=');
    return after.substr(0, equals + 1) == before.substr(0, equals + 1);
}

void CheckOldLinesKept(std::string_view oldText, std::string_view newText, const std::vector<ProfileEntry>& written) {
    const std::vector<ProfileLine> oldLines = SplitProfileLines(oldText);
    const std::vector<ProfileLine> newLines = SplitProfileLines(newText);
    std::size_t j = 0;
    for (const ProfileLine& line : oldLines) {
        const bool mayChange = MayChange(oldText, line, written);
        while (j < newLines.size() && !SameLine(oldText, line, newText, newLines[j], mayChange)) ++j;
        if (j == newLines.size()) std::abort();  // an old line was lost or reordered
        ++j;
    }
    if (newLines.size() > oldLines.size() + 2 * written.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\x1e');
    const std::string_view old = input.substr(0, cut);
    const std::vector<ProfileEntry> entries = ParseEntries(cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1));

    ProfileText text{std::string(old)};
    std::vector<ProfileEntry> written;
    std::map<std::pair<std::string, std::string>, std::string> expected;
    for (const ProfileEntry& e : entries) {
        const bool refused = !RefusedProfileEntry(e.section, e.key, e.value).empty();
        const std::string before = text.Bytes();
        text.Write(e.section, e.key, e.value);
        if (refused) {
            if (text.Bytes() != before) std::abort();
            continue;
        }
        written.push_back(e);
        expected[{Folded(e.section), Folded(e.key)}] = std::string(TrimBlanks(e.value));
    }

    const ProfileText reread(text.Bytes());
    for (const ProfileEntry& e : written) {
        const std::string& value = expected.at({Folded(e.section), Folded(e.key)});
        if (text.Read(e.section, e.key) != value || reread.Read(e.section, e.key) != value) std::abort();
    }
    CheckOldLinesKept(old, text.Bytes(), written);

    ProfileText again(text.Bytes());
    for (const ProfileEntry& e : entries) again.Write(e.section, e.key, e.value);
    if (again.Bytes() != text.Bytes()) std::abort();
    return 0;
}
