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
//                          0 -1 when none. Its other coordinate stays inside.
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void probe() {
    std::vector<unsigned char> pixels(std::size_t{side} * side * 4);
    for (int size = 1; size <= largestSize; ++size) {
        glPointSize(static_cast<GLfloat>(size));
        for (const int k : positions()) {
            for (const char axis : {'c', 'r'}) {
                // Vertex coordinates for window coordinates across and down
                // from the top; the one not probed is well inside the window.
                const float half = side / 2.0f;
                const float probed = static_cast<float>(k) / steps;
                const float inside = 30.25f;
                const float across = axis == 'c' ? probed : inside;
                const float down = axis == 'r' ? probed : inside;
                glClear(GL_COLOR_BUFFER_BIT);
                glBegin(GL_POINTS);
                glColor3f(0.0f, 0.0f, 1.0f);
                glVertex2f((across - half) / half, (half - down) / half);
                glEnd();
                // softpipe reads the front buffer back from the window: show it there first.
                glFlush();
                glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                Span columns{side, -1};
                Span rows{side, -1};
                int lit = 0;
                for (int fromBottom = 0; fromBottom < side; ++fromBottom) {
                    for (int column = 0; column < side; ++column) {
                        if (pixels[(std::size_t{static_cast<unsigned>(fromBottom)} * side +
                                    static_cast<unsigned>(column)) *
                                       4 +
                                   2] != 0) {
                            const int row = side - 1 - fromBottom;
                            ++lit;
                            columns = {column < columns.first ? column : columns.first,
                                       column > columns.last ? column : columns.last};
                            rows = {row < rows.first ? row : rows.first, row > rows.last ? row : rows.last};
                        }
                    }
                }
                if (lit == 0) {
                    columns = rows = Span{};
                } else if (lit != (columns.last - columns.first + 1) * (rows.last - rows.first + 1)) {
                    std::printf("not a square: %d %d\n", size, k);
                }
                const Span& span = axis == 'c' ? columns : rows;
                std::printf("%d %c %d %d %d\n", size, axis, k, span.first, span.last);
            }
        }
    }
}

void display() {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::printf("%s\n%s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    if (points) {
        if (viewport[2] != side || viewport[3] != side) {
            std::fprintf(stderr, "point_probe: the window is %d x %d, not %d x %d\n", viewport[2], viewport[3], side,
                         side);
            std::exit(1);
        }
        probe();
    }
    std::fflush(stdout);
    std::exit(0);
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
