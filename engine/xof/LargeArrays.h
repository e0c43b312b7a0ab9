#pragma once
// Large output arrays, sized once and faulted in with one request: a mesh
// of millions of faces otherwise takes a page fault per 4 KiB page, which
// costs more than reading a binary file. No huge-page advice: on virtual
// machines that hand freed memory back to their host, huge pages come from
// exactly that memory, and a load right after another program exited
// waited two to three times as long for its first writes.
#include <cstddef>
#include <vector>

namespace xof {

// Makes the pages wholly inside [p, p + bytes) present and writable, when
// the range is large and the kernel can; otherwise they fault in as used.
void PrefaultLarge(void* p, std::size_t bytes);

// Sizes v to n elements, value-initialized, in one allocation.
template <class T>
void ResizeLarge(std::vector<T>& v, std::size_t n) {
    if (v.capacity() < n) {
        std::vector<T>().swap(v);
        v.reserve(n);
        PrefaultLarge(v.data(), n * sizeof(T));
    }
    v.resize(n);
}

template <class T>
void ReserveLarge(std::vector<T>& v, std::size_t n) {
    if (v.capacity() < n) {
        std::vector<T> fresh;
        fresh.reserve(n);
        PrefaultLarge(fresh.data(), n * sizeof(T));
        fresh.insert(fresh.end(), v.begin(), v.end());
        v.swap(fresh);
    }
}

}  // namespace xof
