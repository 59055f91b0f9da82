#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

// Every form of the global operator new that the process may call, and every
// delete that may free what they return. A sanitizer's runtime brings its own
// operators: one left to it would hand out memory that ours frees with free,
// which the sanitizer reports as a mismatch, and its allocations would go
// uncounted. The aligned forms are left to the library: nothing here uses
// them, and their new and delete stay a matching pair.

namespace {

allocation_counter::Allocations* active = nullptr;

void* allocate(std::size_t size) noexcept {
    if (active != nullptr) {
        allocation_counter::Allocations* log = active;
        active = nullptr;  // recording a large size may allocate too
        ++log->count;
        if (size >= (std::size_t{1} << 20)) {
            log->large.push_back(size);
        }
        active = log;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
    if (void* p = allocate(size)) {
        return p;
    }
    throw std::bad_alloc{};
}

}  // namespace

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}

void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace allocation_counter {

Allocations during(const std::function<void()>& f) {
    Allocations log;
    log.large.reserve(16);
    active = &log;
    f();
    active = nullptr;
    return log;
}

}  // namespace allocation_counter
