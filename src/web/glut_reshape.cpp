// What a desktop GLUT does for a program without a reshape callback when the
// window manager resizes its window, which emscripten's GLUT leaves out: the
// viewport follows the drawing area, and the window is drawn again. The page
// calls it after it has sized the canvas, as a window manager sizes a window.
#include <GL/glut.h>
#include <emscripten.h>

extern "C" EMSCRIPTEN_KEEPALIVE void juliaDrawingAreaResized(int width, int height) {
    glViewport(0, 0, width, height);
    glutPostRedisplay();
}
