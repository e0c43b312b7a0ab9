#pragma once
// Deciding cheaply whether a scene file can hold a light or wrap record, so
// that opening a file without any costs about one read of it by the engine,
// not a second read into memory and a tokenizer pass.
//
// The record passes read the raw bytes of any file (text, binary or
// compressed) and start a record at a token that reads QR_Light or QR_Wrap.
// Such a token is either those letters in a row, or a leading part of them
// ("Q", "QR_", "QR_Li", ...) followed by a comment character, after which
// the token goes on past the comment. The scan looks for exactly those two
// shapes, so it never skips a file the passes would find a record in.
#include <cstddef>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>

#include "engine/Engine.h"
#include "engine/FileObserver.h"

// True when bytes contain QR_Light or QR_Wrap, or a leading part of either
// followed by '/' or '#'.
bool MayHoldRecords(std::string_view bytes);

// The same test over a file's bytes fed in order, in pieces of any size (as
// a load reads them, see engine/FileObserver.h). A token start whose token
// runs past a piece is decided with the next one; one running on over more
// than 64 KB of comments counts as found.
class RecordScanner {
public:
    void Feed(const char* bytes, std::size_t size);
    // After the file's last bytes: the answer.
    bool Finish();
    // A keyword was found (the answer is yes, whatever follows).
    bool Found() const { return found_; }
    // How many bytes were fed.
    std::uint64_t Fed() const { return fed_; }

private:
    static constexpr std::size_t kOverlap = 1u << 16;
    std::string carry_;  // from the first undecided token start to the end of what was fed
    bool carryStarts_ = false;  // a token may start at carry_'s first byte
    char last_ = 0;             // the last byte fed
    std::uint64_t fed_ = 0;
    bool found_ = false;
};

// Feeds the scanner the file's bytes from where its feeding stopped (a load
// may stop reading before the end) to the end, and finishes it, reading in
// pieces of 1 MB. D3DRMERR_FILENOTFOUND when the file cannot be opened,
// D3DRMERR_BADFILE on a read error.
HRESULT ScanRestOfFile(const char* path, RecordScanner& scanner);

// The whole file through a scanner; *mayHold tells the answer.
HRESULT ScanForRecords(const char* path, bool* mayHold);

// The scan of a file the engine loads meanwhile, so that opening a file
// without records costs about one read of it. A text file is scanned in the
// bytes the load reads (Observer(), to live around the load): reading it
// keeps both cores busy, and a second read on a thread of its own would take
// time from both. Any other file is scanned beside the load, on a thread of
// its own: a binary load keeps one core busy, and its many 'Q' bytes make
// the scan slower than the load can hide; a compressed file's raw bytes are
// read by the thread that inflates them, which the load waits for.
class RecordScanDuringLoad {
public:
    explicit RecordScanDuringLoad(const char* path);
    RecordScanDuringLoad(const RecordScanDuringLoad&) = delete;
    RecordScanDuringLoad& operator=(const RecordScanDuringLoad&) = delete;
    // Waits for the scan's thread, if any.
    ~RecordScanDuringLoad();

    ScopedFileObserver Observer();
    // After the load: scans what it did not read, or waits for the thread.
    HRESULT Finish(bool* mayHold);

private:
    std::string path_;
    RecordScanner scanner_;
    bool beside_ = false;
    bool besideHolds_ = false;
    std::future<HRESULT> besideScan_;
};

// The whole file into text. D3DRMERR_FILENOTFOUND when it cannot be opened,
// D3DRMERR_BADFILE on a read error or when it does not fit in memory.
HRESULT ReadFileText(const char* path, std::string& text);
