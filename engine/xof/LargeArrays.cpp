#include "engine/xof/LargeArrays.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace xof {

void PrefaultLarge(void* p, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t kFrom = 4u << 20;
    if (bytes < kFrom) return;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
    // Only a request: a kernel without it (before Linux 5.14) refuses, and
    // the pages fault in one by one as before.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace xof
