// The drawing layer's kept runs, in a browser's WebGL: frames of a few points
// in several runs (a change of point size, or 2^16 points, ends a run), each
// drawn after the one before, and the canvas read back after each frame's
// glFlush. Every pixel must be the colour of the last point drawn on it, and
// the frame must upload exactly the runs that differ from what was last
// uploaded at their place in the frame. Then the context is lost and given
// back, between frames and in the middle of one: a frame drawn while it is
// lost draws, makes and uploads nothing and is not told to the page as
// drawn; the first frame after it is whole, uploads every run anew, and uses
// no object made before the loss. Prints "ok:" or "FAILED:" for each frame,
// then "layer test done".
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

// What the page (index.html) keeps: the stale objects used so far, the call
// that used the first, and the points last told at a glFlush.
EM_JS(int, staleSoFar, (), { return Module['stale'].length; });

EM_JS(void, firstStale, (char* text, int size), { stringToUTF8(Module['stale'][0] || "", text, size); });

EM_JS(int, toldAtFlush, (), { return Module['told']; });

// The context taken away now, as a browser does in the middle of a frame.
EM_JS(void, loseContextNow, (), { Module['lose'](); });

// layerStep(step) once the context has been lost (change 1: asked for unless
// it is lost already, then its loss told) or restored (change 2), or at once
// (change 0).
EM_JS(void, thenStep, (int change, int step), { Module['thenStep'](change, step); });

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

// loseBefore: the index of the point before whose glBegin the context is
// lost, if any.
void draw(const Frame& frame, int loseBefore = -1) {
    glClear(GL_COLOR_BUFFER_BIT);
    glPointSize(static_cast<GLfloat>(frame.points.front().size));
    for (int i = 0; i < frame.offCanvas; ++i) {
        glBegin(GL_POINTS);
        glColor3f(1.0f, 1.0f, 1.0f);
        glVertex2f(2.0f, 2.0f);
        glEnd();
    }
    for (std::size_t i = 0; i < frame.points.size(); ++i) {
        const Point& point = frame.points[i];
        glPointSize(static_cast<GLfloat>(point.size));
        if (static_cast<int>(i) == loseBefore) {
            loseContextNow();
        }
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

// Draws a frame and says whether it was right: its pixels (when it is drawn
// at all), its uploads, the points told to the page, and the stale objects
// it used.
void check(const Frame& frame, bool drawn, int loseBefore = -1) {
    const int uploadsWanted = frame.uploads;
    const int before = uploadsSoFar();
    const int staleBefore = staleSoFar();
    draw(frame, loseBefore);
    const int uploads = uploadsSoFar() - before;
    const int stale = staleSoFar() - staleBefore;
    const int told = toldAtFlush();
    const int toldWanted = drawn ? frame.offCanvas + static_cast<int>(frame.points.size()) : 0;
    int off = 0;
    std::size_t first = 0;
    Color got{};
    Color want{};
    if (drawn) {
        const std::vector<Color> wanted = expected(frame);
        const std::vector<Color> seen = canvas();
        for (std::size_t i = seen.size(); i-- > 0;) {
            if (seen[i] != wanted[i]) {
                ++off;
                first = i;
                got = seen[i];
                want = wanted[i];
            }
        }
    }
    const bool ok = off == 0 && uploads == uploadsWanted && told == toldWanted && stale == 0;
    std::printf("%s: %s: ", ok ? "ok" : "FAILED", frame.what);
    if (drawn) {
        std::printf("%d pixels off", off);
        if (off > 0) {
            std::printf(" (the first at %zu, %zu: %d %d %d, not %d %d %d)", first % side, first / side, got.r, got.g,
                        got.b, want.r, want.g, want.b);
        }
    } else {
        std::printf("not drawn");
    }
    std::printf(", %d uploaded (%d wanted), %d points told (%d wanted), %d stale objects used", uploads, uploadsWanted,
                told, toldWanted, stale);
    if (stale > 0) {
        char name[64];
        firstStale(name, sizeof name);
        std::printf(" (the first by %s)", name);
    }
    std::printf("\n");
}

// What happens to the context before a step's frame.
enum class Change { none, loss, restoration };

struct LossStep {
    Change before;
    Frame frame;
    bool drawn;
    // The point before which the context is lost in the frame, if any.
    int loseBefore;
};

// After a restoration every run is uploaded anew, and the copy's quad with
// them, though the points are those last uploaded before the loss.
const std::vector<LossStep> lossSteps = {
    {Change::loss, {"a frame while the context is lost draws, makes and tells nothing", 0, three, 0}, false, -1},
    {Change::restoration,
     {"the context given back: every run and the copy's quad uploaded anew", 0, three, 4},
     true,
     -1},
    {Change::none, {"a frame like the last, after the restoration", 0, three, 0}, true, -1},
    {Change::none,
     {"a frame that loses the context after its first run is not told as drawn", 0, secondRunLarger, 0},
     false,
     2},
    {Change::restoration,
     {"given back after a loss amid a frame: every run and the quad uploaded anew", 0, secondRunLarger, 4},
     true,
     -1},
    {Change::none, {"a frame like the last, after that restoration", 0, secondRunLarger, 0}, true, -1},
};

}  // namespace

// Step n of lossSteps, called once the change before it is done; the last
// calls nothing.
extern "C" EMSCRIPTEN_KEEPALIVE void layerStep(int n) {
    const auto index = static_cast<std::size_t>(n);
    if (index == lossSteps.size()) {
        std::printf("layer test done\n");
        return;
    }
    const LossStep& step = lossSteps[index];
    check(step.frame, step.drawn, step.loseBefore);
    const std::size_t next = index + 1;
    const Change change = next < lossSteps.size() ? lossSteps[next].before : Change::none;
    thenStep(static_cast<int>(change), n + 1);
}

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
        check(frame, true);
    }
    thenStep(static_cast<int>(lossSteps.front().before), 0);
    return 0;
}
