// Prints a digest of the whole plot list (positions and colours, bit for bit),
// so that builds with different compilers and flags can be compared.
#include "escape.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

int main() {
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (const julia::PlotPoint& point : julia::plotPoints()) {
        const float values[] = {point.position.x, point.position.y, point.color.r, point.color.g,
                                point.color.b};
        unsigned char bytes[sizeof values];
        std::memcpy(bytes, values, sizeof values);
        for (const unsigned char byte : bytes) {
            hash = (hash ^ byte) * 0x100000001b3u;
        }
    }
    std::printf("%016llx\n", static_cast<unsigned long long>(hash));
}
