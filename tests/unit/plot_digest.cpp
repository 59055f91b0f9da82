// Prints a digest of the whole plot list (positions and colours, bit for bit),
// so that builds with different compilers, flags and architectures can be
// compared. Each float is hashed as its bit pattern, an integer taken apart by
// shifts rather than read from memory, so the byte order does not enter.
#include "bit_cast.hpp"
#include "escape.hpp"

#include <cstdint>
#include <cstdio>

int main() {
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (const julia::PlotPoint& point : julia::plotPoints()) {
        for (const float value : {point.position.x, point.position.y, point.color.r, point.color.g, point.color.b}) {
            const auto bits = tests::bitCast<std::uint32_t>(value);
            for (int shift = 0; shift < 32; shift += 8) {
                hash = (hash ^ ((bits >> shift) & 0xffu)) * 0x100000001b3u;
            }
        }
    }
    std::printf("%016llx\n", static_cast<unsigned long long>(hash));
}
