/*
 * Routes plain global new and delete through malloc and free and counts each such new in one
 * relaxed counter, meant to be read before and after a loop.
 */
#pragma once
// Counts heap allocations so a benchmark can report allocations per iteration.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <atomic>
#include <cstdlib>
#include <new>

namespace rw::bench {
inline std::atomic<size_t> allocations{0};
}

void* operator new(std::size_t size) {
    rw::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, so zero asks for one byte instead of throwing.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
