#pragma once
// Byte sources the reader pulls from: a file read in pieces into one reused
// buffer (so a large file never needs fresh memory of its own size), memory
// handed in by the caller, or the inflated stream of a compressed file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/RegularFile.h"

namespace xof {

class Source {
public:
    virtual ~Source() = default;
    // Copies up to n bytes into dst; 0 only at the end. Raises XofFailure on
    // a read error.
    virtual std::size_t Read(char* dst, std::size_t n) = 0;
    // The number of bytes the source delivers in all (for a compressed
    // stream: the declared inflated size, which it never exceeds).
    virtual std::uint64_t Size() const = 0;
    // Hands out the next bytes in place, with the keepLen bytes at keep
    // copied just before them: [begin, end) holds both and stays valid until
    // the next call to Borrow or Read. False (nothing changed) when the
    // source cannot (the caller reads through its own buffer instead).
    virtual bool Borrow(const char* /*keep*/, std::size_t /*keepLen*/, const char*& /*begin*/,
                        const char*& /*end*/) {
        return false;
    }
};

class FileSource : public Source {
public:
    // Fails with D3DRMERR_FILENOTFOUND when the file cannot be opened.
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    std::size_t Read(char* dst, std::size_t n) override;
    std::uint64_t Size() const override { return file_.Size(); }

private:
    RegularFile file_;
    // The observer of the thread that opened the file (see FileObserver.h).
    void (*observe_)(void*, const char*, std::size_t) = nullptr;
    void* observeContext_ = nullptr;
};

// A window over a source with lookahead, the stream offset and line count of
// its read position. Over memory it reads the caller's bytes in place.
class Cursor {
public:
    explicit Cursor(Source& source, std::size_t bufferSize = 1u << 20);
    Cursor(const char* data, std::size_t size);

    const char* p = nullptr;
    const char* end = nullptr;

    // True when at least n bytes lie ahead (refilling if needed).
    bool Ensure(std::size_t n) { return static_cast<std::size_t>(end - p) >= n || Refill(n); }
    bool AtEnd() { return p == end && !Refill(1); }
    std::uint64_t Offset() const { return base_ + static_cast<std::uint64_t>(p - start_); }
    // Bytes still to come, including those already in the window.
    std::uint64_t Remaining() const { return total_ - Offset(); }
    // 1-based line number of the read position (binary data skips the
    // counting).
    std::uint64_t Line() const;
    void CountLines(bool on) { countLines_ = on; }
    // [from, to) of the window holds n line breaks, counted elsewhere (so
    // counting them again can be skipped); kept until the window moves.
    void NoteLineBreaks(const char* from, const char* to, std::uint64_t n) {
        notedFrom_ = from;
        notedTo_ = to;
        noted_ = n;
    }
    // Moves what is left to the window's start and fills the rest.
    void TopUp() { Refill(0); }
    // Reads on in pieces of `bytes` (at least what is left in the window).
    void SetWindow(std::size_t bytes);
    // `hook(arg)` runs before the window's bytes move or change (a refill),
    // e.g. to wait for another thread still reading them; null for none.
    void OnRefill(void (*hook)(void*), void* arg) {
        refillHook_ = hook;
        refillHookArg_ = arg;
    }

private:
    bool Refill(std::size_t n);
    // Line breaks in [start_, q).
    std::uint64_t BreaksBefore(const char* q) const;

    Source* source_ = nullptr;
    std::vector<char> buffer_;
    const char* start_ = nullptr;  // window start in the stream
    std::uint64_t base_ = 0;       // stream offset of start_
    std::uint64_t lineBase_ = 0;   // line breaks before start_
    std::uint64_t total_ = 0;
    bool sourceDone_ = false;
    bool countLines_ = true;
    const char* notedFrom_ = nullptr;
    const char* notedTo_ = nullptr;
    std::uint64_t noted_ = 0;
    void (*refillHook_)(void*) = nullptr;
    void* refillHookArg_ = nullptr;
};

}  // namespace xof
