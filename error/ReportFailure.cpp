#include "error/ReportFailure.h"

#include <cstdio>
#include <string_view>

#include "error/HResultText.h"
#include "error/TUi.h"

namespace {

constexpr std::string_view kQuestion = "\nDo you want to abort execution?";
constexpr std::string_view kCut = "...";

// Length of the longest prefix of text not above limit that ends on a UTF-8
// character boundary.
std::size_t Utf8Prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
    return n;
}

}  // namespace

std::string FailureMessage(const char* source, int line, HRESULT hr, const char* expression) {
    std::string body = std::string(source ? source : "") + " (" + std::to_string(line) +
                       "): " + HResultText(hr) + "\n" + (expression ? expression : "");
    constexpr std::size_t capacity = kFailureMessageSize - 1;  // room for the terminator
    if (body.size() + kQuestion.size() > capacity) {
        std::size_t keep = Utf8Prefix(body, capacity - kQuestion.size() - kCut.size());
        body.resize(keep);
        body += kCut;
    }
    return body + std::string(kQuestion);
}

void ReportFailure(const char* source, int line, HRESULT hr, const char* expression) {
    const std::string message = FailureMessage(source, line, hr, expression);

    // The trace: the same text on one line of standard error.
    std::string trace = "HRESULT failure: ";
    for (char c : message) {
        if (c == '\r') continue;
        if (c == '\n')
            trace += " | ";
        else
            trace += c;
    }
    std::fprintf(stderr, "%s\n", trace.c_str());
    std::fflush(stderr);

    if (Ui().MessageBox(message, "HRESULT Failure", TMsgButtons::YesNo, TMsgIcon::Warning) ==
        TMsgResult::Yes)
        Ui().Terminate(0);
}
