// A load hands the bytes it reads from its file to the caller's observer:
// every byte once, in order, from the start, for text, binary and
// compressed files; only the first file a load opens is observed, and an
// observer ends with its scope.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/FileObserver.h"
#include "engine/xof/XofDocument.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Append(void* seen, const char* bytes, std::size_t size) { static_cast<std::string*>(seen)->append(bytes, size); }

TEST(XofFileObserver, SeesTheBytesTheLoadReadsInOrder) {
    for (const char* name : {"nested_frames.x", "binary_grid.x", "bzip_grid.x", "tzip_blocks.x"}) {
        const std::string path = std::string(QUORREL_TEST_DATA) + "/" + name;
        const std::string file = ReadAll(path);
        ASSERT_FALSE(file.empty()) << name;
        std::string seen;
        {
            const ScopedFileObserver watch(&Append, &seen);
            xof::XofDocument doc;
            xof::ReadXofFile(path, doc);
            // A second file opened under the same observer is not fed.
            xof::XofDocument again;
            xof::ReadXofFile(path, again);
        }
        // A load may stop short of the file's end, never anywhere else.
        ASSERT_LE(seen.size(), file.size()) << name;
        EXPECT_EQ(seen, file.substr(0, seen.size())) << name;
        EXPECT_GE(seen.size(), 16u) << name;
        // Once the scope is gone, loads are not observed.
        const std::size_t before = seen.size();
        xof::XofDocument after;
        xof::ReadXofFile(path, after);
        EXPECT_EQ(seen.size(), before) << name;
    }
}

}  // namespace
