// Asks the OpenGL driver of $DISPLAY, through GLUT as the viewer does, what
// it is, and with --points where it puts single points: the picture model's
// point rules were read from this output and are checked against it.
//
//   point_probe            two lines: GL_RENDERER, then GL_VERSION
//   point_probe --points   the same, then per point drawn a line
//                          "SIZE AXIS K FIRST LAST": a point of SIZE whose
//                          window coordinate on AXIS (c: across from the
//                          left, r: down from the top) is K/1024 covers the
//                          columns (rows) FIRST..LAST, clipped to the window;
//                          0 -1 when none. Its other coordinate stays inside,
//                          in a band of its own: several points share a frame.
//                          A frame that comes back without its check point
//                          is drawn once more; if it is lost again, the
//                          probe fails.
#include <GL/glut.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The window; coordinates in it are exact in float, so the vertex transform
// adds no rounding of its own.
constexpr int side = 64;
constexpr int steps = 1024;  // per pixel: finer than the rasterizers' 1/256 and its ties
constexpr int largestSize = 6;

bool points = false;

struct Span {
    int first = 0;
    int last = -1;
};

// Centres on the left and top edges, inside, and on the right and bottom
// edges, where points reach past the window as the viewer's outermost do.
std::vector<int> positions() {
    std::vector<int> at;
    for (int k = 0; k <= 3 * steps; ++k) {
        at.push_back(k);
    }
    for (int k = 20 * steps; k < 21 * steps; ++k) {
        at.push_back(k);
    }
    for (int k = (side - 3) * steps; k <= side * steps; ++k) {
        at.push_back(k);
    }
    return at;
}

// Points probed at once, one in each band of rows (columns) of the window:
// a band is wider than the largest point, so no two points touch, and a frame
// with its single read-back serves as many points as there are bands.
constexpr int band = 8;
constexpr int bands = side / band;

// The window coordinate each point of a frame keeps on the axis not probed:
// the middle of its band, off the pixel centres as the probed one may be.
float inside(int b) {
    return static_cast<float>(b * band) + 4.25f;
}

// Points at these window coordinates, across and down from the top.
void drawPoints(const std::vector<std::pair<float, float>>& at) {
    const float half = side / 2.0f;
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_POINTS);
    glColor3f(0.0f, 0.0f, 1.0f);
    for (const auto& [across, down] : at) {
        glVertex2f((across - half) / half, (half - down) / half);
    }
    glEnd();
    // softpipe reads the front buffer back from the window: show it there first.
    glFlush();
}

// The columns ('c') or rows ('r') of the window that each band's point lit.
std::vector<Span> lit(char axis) {
    static std::vector<unsigned char> pixels(std::size_t{side} * side * 4);
    glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<Span> spans(bands, Span{side, -1});
    for (int i = 0; i < side * side; ++i) {
        if (pixels[4 * static_cast<std::size_t>(i) + 2] != 0) {
            const int column = i % side;
            const int row = side - 1 - i / side;
            const int at = axis == 'c' ? column : row;
            Span& span = spans[static_cast<std::size_t>((axis == 'c' ? row : column) / band)];
            span = {std::min(span.first, at), std::max(span.last, at)};
        }
    }
    for (Span& span : spans) {
        if (span.first > span.last) {
            span = Span{};
        }
    }
    return spans;
}

// The last band of each frame holds a point that every rule lights: zink on
// Mesa 25 loses the third frame drawn to the window (it reads back empty,
// whatever it held), and a lost frame must not pass for unlit points.
constexpr std::size_t perFrame = bands - 1;
constexpr float checkAt = side / 2.0f + 0.5f;

// A point at `probed` on the axis probed and `other` on the other, as
// (across, down).
std::pair<float, float> place(char axis, float probed, float other) {
    return axis == 'c' ? std::pair{probed, other} : std::pair{other, probed};
}

// Probes the points at[first] to at[first + count - 1] on `axis` in one frame,
// with its check point, and prints what each lit. A frame back without its
// check point is drawn once more; lost again, it ends the probe with 1.
void probeFrame(int size, char axis, const std::vector<int>& at, std::size_t first, std::size_t count) {
    std::vector<std::pair<float, float>> frame;
    frame.reserve(count + 1);
    for (std::size_t b = 0; b < count; ++b) {
        frame.push_back(place(axis, static_cast<float>(at[first + b]) / steps, inside(static_cast<int>(b))));
    }
    frame.push_back(place(axis, checkAt, inside(bands - 1)));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        drawPoints(frame);
        const std::vector<Span> spans = lit(axis);
        if (spans[bands - 1].first <= spans[bands - 1].last) {
            for (std::size_t b = 0; b < count; ++b) {
                std::printf("%d %c %d %d %d\n", size, axis, at[first + b], spans[b].first, spans[b].last);
            }
            return;
        }
        std::fprintf(stderr, "point_probe: a frame came back without its check point (attempt %d)\n", attempt);
    }
    std::exit(1);
}

void probe() {
    const std::vector<int> at = positions();
    for (int size = 1; size <= largestSize; ++size) {
        glPointSize(static_cast<GLfloat>(size));
        for (const char axis : {'c', 'r'}) {
            for (std::size_t first = 0; first < at.size(); first += perFrame) {
                probeFrame(size, axis, at, first, std::min(perFrame, at.size() - first));
            }
        }
    }
}

void display() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("%s\n%s\n", renderer, reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    if (points) {
        if (viewport[2] != side || viewport[3] != side) {
            std::fprintf(stderr, "point_probe: the window is %d x %d, not %d x %d\n", viewport[2], viewport[3], side,
                         side);
            std::exit(1);
        }
        probe();
    }
    // A write that failed (the disk full under its output file) must not end
    // the probe with 0: what was lost would read as a probe cut short.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "point_probe: its output was not all written: %s\n", std::strerror(errno));
        std::_Exit(1);
    }
    // Without GLUT's teardown at exit: Mesa 25 would still put the last frame
    // to the destroyed window, and the X error would end the probe with 1.
    std::_Exit(0);
}

}  // namespace

int main(int argc, char* argv[]) {
    points = argc > 1 && std::strcmp(argv[1], "--points") == 0;
    int glutArgc = 1;
    glutInit(&glutArgc, argv);
    // On screen whole: a window partly off screen ends softpipe's process.
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(side, side);
    glutCreateWindow("point probe");
    glutDisplayFunc(display);
    glutMainLoop();
    return 0;
}
