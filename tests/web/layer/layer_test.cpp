// The drawing layer's kept runs, in a browser's WebGL: frames of a few points
// in several runs (a change of point size, or 2^16 points, ends a run), each
// drawn after the one before, and the canvas read back after each frame's
// glFlush. Every pixel must be the colour of the last point drawn on it, and
// the frame must upload exactly the runs that differ from what was last
// uploaded at their place in the frame. Prints "ok:" or "FAILED:" for each
// frame, then "layer test done".
#include <GL/gl.h>
#include <GLES2/gl2.h>
#include <emscripten.h>
#include <emscripten/html5_webgl.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int side = 64;

struct Color {
    GLubyte r;
    GLubyte g;
    GLubyte b;
    bool operator==(const Color&) const = default;
};
constexpr Color black{0, 0, 0};
constexpr Color red{255, 0, 0};
constexpr Color green{0, 255, 0};
constexpr Color blue{0, 0, 255};
constexpr Color yellow{255, 255, 0};
constexpr Color cyan{0, 255, 255};
constexpr Color magenta{255, 0, 255};
constexpr Color white{255, 255, 255};

// A point at a pixel's centre, rows from the bottom; an odd size, so that
// its square's edges lie between pixels in every browser's rasterizer.
struct Point {
    int x;
    int y;
    Color color;
    int size;
};

struct Frame {
    const char* what;
    // Points first issued off the canvas, at the first point's size: enough
    // of them move the visible points across the layer's run of 2^16.
    int offCanvas;
    std::vector<Point> points;
    int uploads;
};

// Three runs: two points at size 3, two at 5, two at 3. Yellow covers part of
// green: drawn later, it wins there.
const std::vector<Point> three = {{10, 10, red, 3},    {20, 10, green, 3}, {10, 30, blue, 5},
                                  {22, 12, yellow, 5}, {40, 40, cyan, 3},  {50, 20, magenta, 3}};

std::vector<Point> with(std::vector<Point> points, std::size_t at, Point point) {
    points[at] = point;
    return points;
}

const std::vector<Point> blueNowWhite = with(three, 2, {10, 30, white, 5});
const std::vector<Point> magentaMoved = with(blueNowWhite, 5, {50, 50, magenta, 3});
const std::vector<Point> secondRunLarger = [] {
    std::vector<Point> points = with(magentaMoved, 2, {10, 30, white, 7});
    points[3].size = 7;
    return points;
}();
const std::vector<Point> firstRunOnly = {{10, 10, red, 3}, {20, 10, green, 3}};

const std::vector<Frame> frames = {
    {"the first frame, three runs", 0, three, 3},
    {"a frame like the last", 0, three, 0},
    {"one point's colour changed", 0, blueNowWhite, 1},
    {"one point moved", 0, magentaMoved, 1},
    {"one run's point size changed", 0, secondRunLarger, 1},
    {"only the first run, as last uploaded", 0, firstRunOnly, 0},
    {"the three runs again, as last uploaded at their places", 0, secondRunLarger, 0},
    {"2^16 points, the last of them red, then five in three runs", 65535, three, 4},
    {"a frame like the last, of more than 2^16 points", 65535, three, 0},
    {"the first point after 2^16 changed colour", 65535, with(three, 1, {20, 10, white, 3}), 1},
};

EM_JS(void, countUploads, (), {
    const upload = GLctx.bufferData;
    Module['uploads'] = 0;
    GLctx.bufferData = function() {
        Module['uploads'] += 1;
        return upload.apply(GLctx, arguments);
    };
});

EM_JS(int, uploadsSoFar, (), { return Module['uploads']; });

GLfloat toClip(int pixel) {
    constexpr auto n = static_cast<GLfloat>(side);
    return static_cast<GLfloat>(pixel) / (n / 2.0f) + 1.0f / n - 1.0f;
}

void draw(const Frame& frame) {
    glClear(GL_COLOR_BUFFER_BIT);
    glPointSize(static_cast<GLfloat>(frame.points.front().size));
    for (int i = 0; i < frame.offCanvas; ++i) {
        glBegin(GL_POINTS);
        glColor3f(1.0f, 1.0f, 1.0f);
        glVertex2f(2.0f, 2.0f);
        glEnd();
    }
    for (const Point& point : frame.points) {
        glPointSize(static_cast<GLfloat>(point.size));
        glBegin(GL_POINTS);
        glColor3f(static_cast<GLfloat>(point.color.r) / 255.0f, static_cast<GLfloat>(point.color.g) / 255.0f,
                  static_cast<GLfloat>(point.color.b) / 255.0f);
        glVertex2f(toClip(point.x), toClip(point.y));
        glEnd();
    }
    glFlush();
}

std::vector<Color> expected(const Frame& frame) {
    std::vector<Color> picture(side * side, black);
    for (const Point& point : frame.points) {
        const int reach = (point.size - 1) / 2;
        for (int y = point.y - reach; y <= point.y + reach; ++y) {
            for (int x = point.x - reach; x <= point.x + reach; ++x) {
                picture[static_cast<std::size_t>(y * side + x)] = point.color;
            }
        }
    }
    return picture;
}

// The canvas as shown, read in the same task as the frame, before the
// browser presents it.
std::vector<Color> canvas() {
    GLint layers = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &layers);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<GLubyte> rgba(side * side * 4);
    glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(layers));
    std::vector<Color> picture;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        picture.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    return picture;
}

}  // namespace

int main() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.antialias = EM_FALSE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#canvas", &attributes);
    if (context <= 0 || emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        std::printf("FAILED: no WebGL context\n");
        return 1;
    }
    // The layer's own buffers made and filled (the copy's quad), so that each
    // frame's count is of its runs alone.
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    countUploads();
    for (const Frame& frame : frames) {
        const int before = uploadsSoFar();
        draw(frame);
        const int uploads = uploadsSoFar() - before;
        const std::vector<Color> want = expected(frame);
        const std::vector<Color> got = canvas();
        int off = 0;
        std::size_t first = 0;
        for (std::size_t i = got.size(); i-- > 0;) {
            if (got[i] != want[i]) {
                ++off;
                first = i;
            }
        }
        const bool ok = off == 0 && uploads == frame.uploads;
        std::printf("%s: %s: %d pixels off", ok ? "ok" : "FAILED", frame.what, off);
        if (off > 0) {
            const Color g = got[first];
            const Color w = want[first];
            std::printf(" (the first at %zu, %zu: %d %d %d, not %d %d %d)", first % side, first / side, g.r, g.g, g.b,
                        w.r, w.g, w.b);
        }
        std::printf(", %d runs uploaded (%d wanted)\n", uploads, frame.uploads);
    }
    std::printf("layer test done\n");
    return 0;
}
