#pragma once
// Large output arrays. Memory first touched costs a page fault per 4 KiB
// page, which for meshes of millions of faces costs more than reading them;
// arrays of several megabytes therefore ask the kernel for huge pages
// before they are first written.
#include <cstddef>
#include <vector>

namespace xof {

// Advises huge pages for the 2 MiB-aligned interior of [p, p + bytes).
void AdviseHugePages(const void* p, std::size_t bytes);

// Sizes v to n elements, value-initialized, in one allocation.
template <class T>
void ResizeLarge(std::vector<T>& v, std::size_t n) {
    if (v.capacity() < n) {
        std::vector<T>().swap(v);
        v.reserve(n);
        AdviseHugePages(v.data(), n * sizeof(T));
    }
    v.resize(n);
}

template <class T>
void ReserveLarge(std::vector<T>& v, std::size_t n) {
    if (v.capacity() < n) {
        std::vector<T> fresh;
        fresh.reserve(n);
        AdviseHugePages(fresh.data(), n * sizeof(T));
        fresh.insert(fresh.end(), v.begin(), v.end());
        v.swap(fresh);
    }
}

}  // namespace xof
