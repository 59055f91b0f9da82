// The page's picture check: compares a browser's screenshot with the model's
// picture for that browser's WebGL, and shows that the comparison would have
// rejected a picture drawn wrongly. The screenshot comes as raw 8-bit RGB,
// rows from the top; with PREDICTED, the model's picture is written there in
// the same form when the check fails (for the PNG a failed check keeps): a
// passing screenshot is the model's picture itself. Prints what it found;
// exits 0 only if no pixel differs, 1 if any does, 2 on a wrong command line
// or an unreadable file.
//   web_picture RULE WIDTH HEIGHT SHOT.rgb [PREDICTED.rgb]
// With RULE alone it compares one screenshot a line read from its input,
// "WIDTH<tab>HEIGHT<tab>SHOT.rgb<tab>PREDICTED.rgb", and answers each with
// what it found, every message on its output, then "status N", N as the
// exit status above; it ends at the input's end. A browser's run of checks
// asks it for hundreds of pictures at a few sizes: the model's picture and
// the distortions' verdict are made once for each size.
#include "picture.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <utility>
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

// The model at one size: its picture, and what the distortions' check said.
struct Model {
    picture::Image predicted;
    std::string wrongPassing;  // a line for each distortion that would pass
};

// The models of the sizes seen last, within a budget of pixels, the newest
// first; the one asked for is kept whatever its size.
class Models {
public:
    explicit Models(picture::PointRule rule) : rule_(rule) {}

    const Model& at(int width, int height) {
        const std::pair<int, int> key{width, height};
        for (auto kept = kept_.begin(); kept != kept_.end(); ++kept) {
            if (kept->first == key) {
                kept_.splice(kept_.begin(), kept_, kept);
                return kept_.front().second;
            }
        }
        kept_.emplace_front(key, made(width, height));
        std::size_t pixels = 0;
        for (auto kept = kept_.begin(); kept != kept_.end(); ++kept) {
            pixels += kept->second.predicted.rgb.size();
            if (kept != kept_.begin() && pixels > budget) {
                kept_.erase(kept, kept_.end());
                break;
            }
        }
        return kept_.front().second;
    }

private:
    // 16 million pixels, 64 MB: the size a part returns to, 800 x 800 above
    // all, stays kept beside the largest it meets (3840 x 2160).
    static constexpr std::size_t budget = std::size_t{1} << 24;

    Model made(int width, int height) const {
        Model model{picture::predicted(width, height, rule_), {}};
        for (const picture::NamedDistortion& wrong : picture::distortions) {
            if (picture::differingPixels(model.predicted, picture::predicted(width, height, rule_, wrong.distortion)) ==
                0) {
                model.wrongPassing += std::string("a picture ") + wrong.name + " would pass at " +
                                      std::to_string(width) + " x " + std::to_string(height) + "\n";
            }
        }
        return model;
    }

    picture::PointRule rule_;
    std::list<std::pair<std::pair<int, int>, Model>> kept_;
};

// One comparison, its findings on `out`, its faults on `err`; the exit
// status it stands for.
int compare(Models& models, const char* ruleName, int width, int height, const char* shotPath,
            const char* predictedPath, std::FILE* out, std::FILE* err) {
    const std::optional<picture::Image> shot = readShot(shotPath, width, height);
    if (!shot) {
        std::fprintf(err, "%s: not %d x %d pixels of 8-bit RGB\n", shotPath, width, height);
        return 2;
    }
    const Model& model = models.at(width, height);
    std::fputs(model.wrongPassing.c_str(), out);
    const int differing = picture::differingPixels(*shot, model.predicted);
    std::fprintf(out, "%d x %d, %s: %d pixels differ from the model\n", width, height, ruleName, differing);
    if (differing == 0 && model.wrongPassing.empty()) {
        return 0;
    }
    if (predictedPath != nullptr && !writeImage(predictedPath, model.predicted)) {
        std::fprintf(err, "%s: cannot write the model's picture\n", predictedPath);
        return 2;
    }
    return 1;
}

// The requests on standard input, each answered at once.
int serve(Models& models, const char* ruleName) {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> fields;
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos) {
                break;
            }
            from = tab + 1;
        }
        const int width = fields.size() == 4 ? size(fields[0].c_str()) : 0;
        const int height = fields.size() == 4 ? size(fields[1].c_str()) : 0;
        int status = 2;
        if (width < 1 || height < 1) {
            std::printf("not WIDTH<tab>HEIGHT<tab>SHOT.rgb<tab>PREDICTED.rgb: %s\n", line.c_str());
        } else {
            status = compare(models, ruleName, width, height, fields[2].c_str(), fields[3].c_str(), stdout, stdout);
        }
        std::printf("status %d\n", status);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<picture::PointRule> rule = argc == 2 || argc >= 5 ? namedRule(argv[1]) : std::nullopt;
    const int width = argc >= 5 ? size(argv[2]) : 0;
    const int height = argc >= 5 ? size(argv[3]) : 0;
    if (!rule || (argc != 2 && (width < 1 || height < 1)) || argc > 6) {
        std::fprintf(stderr,
                     "usage: web_picture RULE WIDTH HEIGHT SHOT.rgb [PREDICTED.rgb]\n"
                     "       web_picture RULE <REQUESTS\n");
        return 2;
    }
    Models models(*rule);
    if (argc == 2) {
        return serve(models, argv[1]);
    }
    return compare(models, argv[1], width, height, argv[4], argc == 6 ? argv[5] : nullptr, stdout, stderr);
}
