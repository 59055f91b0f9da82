// What a desktop GLUT does for a program without a reshape callback when the
// window manager resizes its window, which emscripten's GLUT leaves out: the
// viewport follows the drawing area, and the window is drawn again. The page
// calls it after it has sized the canvas, as a window manager sizes a window.
//
// The viewport is the drawing buffer, not the canvas: past the GPU's largest
// size (8192 in software WebGL, 4096 on many phones) the browser gives the
// canvas a smaller buffer, and the whole picture is drawn into what there is,
// which the browser then stretches over the canvas.
#include "viewer.hpp"

#include <GL/glut.h>
#include <emscripten.h>
#include <emscripten/html5_webgl.h>

namespace {

void viewportOnDrawingBuffer() {
    int width = 0;
    int height = 0;
    emscripten_webgl_get_drawing_buffer_size(emscripten_webgl_get_current_context(), &width, &height);
    glViewport(0, 0, width, height);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void juliaDrawingAreaResized() {
    viewportOnDrawingBuffer();
    glutPostRedisplay();
}

// A frame drawn at once, in the caller's task rather than at the next
// animation frame: the page draws its printed picture in its beforeprint
// handler, after which the browser lays the page out for paper.
extern "C" EMSCRIPTEN_KEEPALIVE void juliaDrawNow() {
    viewportOnDrawingBuffer();
    julia::drawFrame();
}
