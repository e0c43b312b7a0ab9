#pragma once
// Large output arrays, sized once. No huge-page advice: on virtual machines
// that hand freed memory back to their host, huge pages come from exactly
// that memory, and a load right after another program exited waited two to
// three times as long for its first writes; elsewhere the advice saved
// little against the time spent reading.
#include <cstddef>
#include <vector>

namespace xof {

// Sizes v to n elements, value-initialized, in one allocation.
template <class T>
void ResizeLarge(std::vector<T>& v, std::size_t n) {
    if (v.capacity() < n) {
        std::vector<T>().swap(v);
        v.reserve(n);
    }
    v.resize(n);
}

template <class T>
void ReserveLarge(std::vector<T>& v, std::size_t n) {
    if (v.capacity() < n) {
        std::vector<T> fresh;
        fresh.reserve(n);
        fresh.insert(fresh.end(), v.begin(), v.end());
        v.swap(fresh);
    }
}

}  // namespace xof
