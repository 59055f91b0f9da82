/*
 * Replaces global new and delete with malloc and free, counting allocations only while during()
 * runs its function.
 */
#include "allocation_counter.hpp"

#include <cstdlib>
#include <new>

namespace {

allocation_counter::Allocations* active = nullptr;

}  // namespace

void* operator new(std::size_t size) {
    if (active != nullptr) {
        allocation_counter::Allocations* log = active;
        active = nullptr;  // recording a large size may allocate too
        ++log->count;
        if (size >= (std::size_t{1} << 20)) {
            log->large.push_back(size);
        }
        active = log;
    }
    // malloc(0) may return null, which would look like exhaustion here, so zero asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc{};
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace allocation_counter {

Allocations during(const std::function<void()>& f) {
    Allocations log;
    // Reserved before active is set, so this allocation stays out of the count.
    log.large.reserve(16);
    active = &log;
    f();
    active = nullptr;
    return log;
}

}  // namespace allocation_counter
