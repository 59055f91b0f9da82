// The page's picture check: compares a browser's screenshot with the model's
// picture for that browser's WebGL, and shows that the comparison would have
// rejected a picture drawn wrongly. The screenshot comes as raw 8-bit RGB,
// rows from the top; with PREDICTED, the model's picture is written there in
// the same form (for the PNG a failed check keeps). Prints what it found;
// exits 0 only if no pixel differs, 1 if any does, 2 on a wrong command line
// or an unreadable file.
//   web_picture RULE WIDTH HEIGHT SHOT.rgb [PREDICTED.rgb]
#include "picture.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// A whole positive number, or 0.
int size(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 && value <= 1 << 16 ? static_cast<int>(value) : 0;
}

std::optional<picture::PointRule> namedRule(const char* name) {
    for (const picture::NamedRule& rule : picture::pointRules) {
        if (std::strcmp(rule.name, name) == 0) {
            return rule.rule;
        }
    }
    return std::nullopt;
}

std::optional<picture::Image> readShot(const char* path, int width, int height) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!in.is_open() || bytes.size() != 3 * pixels) {
        return std::nullopt;
    }
    picture::Image shot{width, height, std::vector<std::uint32_t>(pixels)};
    for (std::size_t i = 0; i < pixels; ++i) {
        shot.rgb[i] = static_cast<std::uint32_t>(bytes[3 * i]) << 16 |
                      static_cast<std::uint32_t>(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    }
    return shot;
}

bool writeImage(const char* path, const picture::Image& image) {
    std::vector<char> bytes;
    bytes.reserve(3 * image.rgb.size());
    for (const std::uint32_t pixel : image.rgb) {
        bytes.insert(bytes.end(),
                     {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel)});
    }
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<picture::PointRule> rule = argc >= 5 ? namedRule(argv[1]) : std::nullopt;
    const int width = argc >= 5 ? size(argv[2]) : 0;
    const int height = argc >= 5 ? size(argv[3]) : 0;
    if (!rule || width < 1 || height < 1 || argc > 6) {
        std::fprintf(stderr, "usage: web_picture RULE WIDTH HEIGHT SHOT.rgb [PREDICTED.rgb]\n");
        return 2;
    }
    const std::optional<picture::Image> shot = readShot(argv[4], width, height);
    if (!shot) {
        std::fprintf(stderr, "%s: not %d x %d pixels of 8-bit RGB\n", argv[4], width, height);
        return 2;
    }
    const picture::Image predicted = picture::predicted(width, height, *rule);
    if (argc == 6 && !writeImage(argv[5], predicted)) {
        std::fprintf(stderr, "%s: cannot write the model's picture\n", argv[5]);
        return 2;
    }
    bool caught = true;
    for (const picture::NamedDistortion& wrong : picture::distortions) {
        const int differing =
            picture::differingPixels(predicted, picture::predicted(width, height, *rule, wrong.distortion));
        if (differing == 0) {
            std::printf("a picture %s would pass at %d x %d\n", wrong.name, width, height);
            caught = false;
        }
    }
    const int differing = picture::differingPixels(*shot, predicted);
    std::printf("%d x %d, %s: %d pixels differ from the model\n", width, height, argv[1], differing);
    return differing == 0 && caught ? 0 : 1;
}
