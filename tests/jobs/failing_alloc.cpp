// Replaces the global allocation functions of the test program with malloc-based ones that can be
// made to fail per thread. Every plain and array form is replaced so that each new pairs with its
// own delete; the aligned forms stay the runtime's.
#include "failing_alloc.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool fail_allocations = false;

void* allocate(std::size_t size) {
    if (fail_allocations) throw std::bad_alloc();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* allocate_nothrow(std::size_t size) noexcept {
    if (fail_allocations) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

namespace jobs_test {
FailAllocationsOnThisThread::FailAllocationsOnThisThread() { fail_allocations = true; }
FailAllocationsOnThisThread::~FailAllocationsOnThisThread() { fail_allocations = false; }
}  // namespace jobs_test

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
