// The block decoder alone, on one thread: every block of a compressed X
// file inflated in place against the bytes before it, as the reader does,
// timed in thread processor time (the least of N rounds), so that a change
// to the decoder shows without the noise of a whole process. Under
// `valgrind --tool=cachegrind` with --rounds 1 it gives instruction counts.
// With PLAIN.x (the same file uncompressed), checks every byte.
//
//   inflate_bench FILE.x [--rounds N] [--plain PLAIN.x]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/xof/FastInflate.h"

namespace {

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

unsigned Le16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

// Inflates every block of `zip` (header, size field, blocks) into `out`;
// false when one is refused.
bool InflateAll(const std::string& zip, std::vector<unsigned char>& out) {
    std::size_t at = 20, produced = 0;
    while (produced < out.size()) {
        if (at + 4 > zip.size()) return false;
        const unsigned inflated = Le16(zip, at), compressed = Le16(zip, at + 2);
        if (compressed < 3 || at + 4 + compressed > zip.size() || produced + inflated > out.size()) return false;
        if (!xof::FastInflate(reinterpret_cast<const unsigned char*>(zip.data() + at + 6), compressed - 2,
                              out.data() + produced, inflated, std::min<std::size_t>(produced, 32768)))
            return false;
        produced += inflated;
        at += 4 + compressed;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: inflate_bench FILE.x [--rounds N] [--plain PLAIN.x]\n", stderr);
        return 2;
    }
    int rounds = 5;
    const char* plainPath = nullptr;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--plain")) plainPath = argv[i + 1];
    }
    const std::string zip = ReadAll(argv[1]);
    if (zip.size() < 20) {
        std::fprintf(stderr, "%s: not a compressed X file\n", argv[1]);
        return 1;
    }
    std::uint32_t total;
    std::memcpy(&total, zip.data() + 16, 4);
    std::vector<unsigned char> out(total - 16u);
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const double start = ThreadCpu();
        if (!InflateAll(zip, out)) {
            std::fputs("a block was refused\n", stderr);
            return 1;
        }
        best = std::min(best, ThreadCpu() - start);
    }
    std::printf("%zu bytes inflated in %.4f s of processor time (least of %d), %.0f MB/s\n", out.size(), best,
                rounds, static_cast<double>(out.size()) / best / 1e6);
    if (plainPath) {
        const std::string plain = ReadAll(plainPath);
        const bool same = plain.size() == total && std::memcmp(plain.data() + 16, out.data(), out.size()) == 0;
        std::printf("same bytes as %s: %s\n", plainPath, same ? "yes" : "NO");
        if (!same) return 1;
    }
    return 0;
}
