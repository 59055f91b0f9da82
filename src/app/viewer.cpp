#include "viewer.hpp"

#include <GL/glut.h>

namespace julia {

char* programName(char* invokedAs) {
    static char fallback[] = "julia-viewer";
    if (invokedAs == nullptr || *invokedAs == '\0') {
        return fallback;
    }
    char* name = invokedAs;
    for (char* p = invokedAs; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            name = p + 1;
        }
    }
    return name;
}

void drawPoint(const PlotPoint& point) {
    glBegin(GL_POINTS);
    glColor3f(point.color.r, point.color.g, point.color.b);
    glVertex2f(point.position.x, point.position.y);
    glEnd();
}

void drawFrame() {
    static bool firstFrame = true;
    glClear(GL_COLOR_BUFFER_BIT);
    // Mesa's software driver keeps the window size it read when the context
    // became current until it has shown a frame. A window manager that
    // resized the window before the first frame (a tiling one, or a restore
    // from -iconic) would thus get the picture cropped to the old size; a
    // flush here shows the cleared frame, so the points are drawn at the
    // size read afresh.
    if (firstFrame) {
        firstFrame = false;
        glFlush();
    }
    // One-pixel points would leave black stripes between the samples on a
    // window wider or taller than 1000 pixels. The viewport is the drawing
    // area: GLUT keeps it equal to the window.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glPointSize(static_cast<GLfloat>(pointSize(viewport[2], viewport[3])));
    // The first call computes the whole picture; later calls replay it.
    for (const PlotPoint& point : plotPoints()) {
        drawPoint(point);
    }
    glFlush();
}

}  // namespace julia
