// The allocation counter sees every form of operator new, and what each form
// allocates is freed by the matching delete without complaint: under
// AddressSanitizer a form it does not replace comes from the sanitizer's own
// operator and is reported as freed with the wrong function.
#include "allocation_counter.hpp"

#include <gtest/gtest.h>

#include <new>

namespace {

// Through volatile pointers, so that the compiler keeps each pair.
void plainNew() {
    int* volatile p = new int(1);
    delete p;
}

void arrayNew() {
    int* volatile p = new int[3];
    delete[] p;
}

void nothrowNew() {
    int* volatile p = new (std::nothrow) int(1);
    delete p;
}

void nothrowArrayNew() {
    int* volatile p = new (std::nothrow) int[3];
    delete[] p;
}

void nothrowOperatorNewAndDelete() {
    void* volatile p = ::operator new(8, std::nothrow);
    ::operator delete(p, std::nothrow);
}

struct Form {
    const char* name;
    void (*allocateAndFree)();
};

const Form forms[] = {{"new", plainNew},
                      {"new[]", arrayNew},
                      {"new (nothrow)", nothrowNew},
                      {"new[] (nothrow)", nothrowArrayNew},
                      {"operator new and delete (nothrow)", nothrowOperatorNewAndDelete}};

TEST(AllocationCounter, CountsEveryFormOfNewOnce) {
    for (const Form& form : forms) {
        const allocation_counter::Allocations log = allocation_counter::during(form.allocateAndFree);
        EXPECT_EQ(log.count, 1u) << form.name;
    }
}

TEST(AllocationCounter, RecordsTheSizesOfLargeAllocations) {
    const allocation_counter::Allocations log = allocation_counter::during([] {
        char* volatile small = new char[1000];
        char* volatile large = new char[std::size_t{3} << 20];
        delete[] small;
        delete[] large;
    });
    EXPECT_EQ(log.count, 2u);
    ASSERT_EQ(log.large.size(), 1u);
    EXPECT_EQ(log.large[0], std::size_t{3} << 20);
}

}  // namespace
