#include "gl_recorder.hpp"

#include <GL/glut.h>

#ifdef _WIN32
// GL/gl.h declares the GL functions as imported from opengl32.dll; defining
// them here instead is the point.
#pragma GCC diagnostic ignored "-Wattributes"
#endif

using recorder::Op;

// GLUT's signature, which may change *pargc; this double only reads it.
void glutInit(int* pargc, char** argv) {  // NOLINT(readability-non-const-parameter)
    auto& s = recorder::startup;
    s.calls.emplace_back("glutInit");
    s.initArgc = *pargc;
    for (int i = 0; i < *pargc; ++i) {
        s.initArgv.emplace_back(argv[i] != nullptr ? argv[i] : "<null>");
    }
    s.initArgvTerminated = argv[*pargc] == nullptr;
}

void glutInitWindowSize(int width, int height) {
    recorder::startup.calls.emplace_back("glutInitWindowSize");
    recorder::startup.initWindowWidth = width;
    recorder::startup.initWindowHeight = height;
}

int glutCreateWindow(const char* title) {
    recorder::startup.calls.emplace_back("glutCreateWindow");
    recorder::startup.windowTitle = title;
    return 1;
}

void glutReshapeWindow(int width, int height) {
    recorder::startup.calls.emplace_back("glutReshapeWindow");
    recorder::startup.reshapeWidth = width;
    recorder::startup.reshapeHeight = height;
}

void glutDisplayFunc(void (*callback)()) {
    recorder::startup.calls.emplace_back("glutDisplayFunc");
    recorder::startup.displayFunc = callback;
}

void glutMainLoop() {
    recorder::startup.calls.emplace_back("glutMainLoop");
}

void glClear(GLbitfield mask) {
    recorder::glCalls.push_back({Op::clear, mask, 0, 0, 0});
}

// Answers only GL_VIEWPORT, the one state the viewer reads.
void glGetIntegerv(GLenum name, GLint* values) {
    recorder::glCalls.push_back({Op::getViewport, name, 0, 0, 0});
    if (name == GL_VIEWPORT) {
        for (int i = 0; i < 4; ++i) {
            values[i] = recorder::viewport[i];
        }
    }
}

void glPointSize(GLfloat size) {
    recorder::glCalls.push_back({Op::pointSize, 0, size, 0, 0});
}

void glBegin(GLenum mode) {
    recorder::glCalls.push_back({Op::begin, mode, 0, 0, 0});
}

void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    recorder::glCalls.push_back({Op::color, 0, r, g, b});
}

void glVertex2f(GLfloat x, GLfloat y) {
    recorder::glCalls.push_back({Op::vertex, 0, x, y, 0});
}

void glEnd() {
    recorder::glCalls.push_back({Op::end, 0, 0, 0, 0});
}

void glFlush() {
    recorder::glCalls.push_back({Op::flush, 0, 0, 0, 0});
}

#ifdef _WIN32
// The shell is compiled as for the real opengl32.dll and calls the GL
// functions through these import pointers.
extern "C" {
decltype(&glClear) __imp_glClear = glClear;
decltype(&glGetIntegerv) __imp_glGetIntegerv = glGetIntegerv;
decltype(&glPointSize) __imp_glPointSize = glPointSize;
decltype(&glBegin) __imp_glBegin = glBegin;
decltype(&glColor3f) __imp_glColor3f = glColor3f;
decltype(&glVertex2f) __imp_glVertex2f = glVertex2f;
decltype(&glEnd) __imp_glEnd = glEnd;
decltype(&glFlush) __imp_glFlush = glFlush;
}
#endif
