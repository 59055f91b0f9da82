// Counts the allocations a piece of code makes, by replacing the global
// operator new of the test process that links allocation_counter.cpp.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace allocation_counter {

struct Allocations {
    std::size_t count = 0;
    std::vector<std::size_t> large;  // sizes of 1 MiB or more, in order
};

Allocations during(const std::function<void()>& f);

}  // namespace allocation_counter
