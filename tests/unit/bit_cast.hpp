// std::bit_cast for the tests: the libc++ of Debian 12's emscripten (3.1.6),
// which builds the numeric core's tests for the web page, has none.
#pragma once

#include <cstring>
#include <type_traits>

namespace tests {

template <class To, class From>
To bitCast(const From& from) {
    static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

}  // namespace tests
