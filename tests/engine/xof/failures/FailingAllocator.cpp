#include "FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace failing {
namespace {

std::atomic<long> gCountdown{-1};
std::atomic<bool> gFired{false};

// True when this allocation is the one to fail.
bool ShouldFail() {
    if (gCountdown.load(std::memory_order_relaxed) < 0) return false;
    if (gCountdown.fetch_sub(1) != 0) return false;
    gFired = true;
    return true;
}

void* Allocate(std::size_t size) {
    if (ShouldFail()) return nullptr;
    return std::malloc(size ? size : 1);
}

}  // namespace

void FailAt(long n) {
    gFired = false;
    gCountdown = n;
}

void Disarm() { gCountdown = -1; }

bool Fired() { return gFired; }

}  // namespace failing

// Only the plain and nothrow forms are replaced (with their matching
// deletes); the aligned ones stay the library's own pairs.
void* operator new(std::size_t size) {
    if (void* p = failing::Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return failing::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return failing::Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
