// Recording doubles of the GLUT and OpenGL functions the viewer calls. A test
// links them in place of the real libraries, so any call the viewer makes to a
// function not recorded here fails to link.
#pragma once

#include <bit>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace recorder {

enum class Op { clear, getViewport, pointSize, begin, color, vertex, end, flush };

struct GlCall {
    Op op;
    unsigned mode;  // glClear's mask, glGetIntegerv's name or glBegin's primitive
    float a, b, c;  // glColor3f's r, g, b, glVertex2f's x, y or glPointSize's size

    // Bit for bit: the viewer must hand OpenGL its values unchanged.
    friend bool operator==(const GlCall& l, const GlCall& r) {
        const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
        return l.op == r.op && l.mode == r.mode && bits(l.a) == bits(r.a) && bits(l.b) == bits(r.b) &&
               bits(l.c) == bits(r.c);
    }

    friend std::ostream& operator<<(std::ostream& os, const GlCall& call) {
        static const char* const names[] = {"glClear",   "glGetIntegerv", "glPointSize", "glBegin",
                                            "glColor3f", "glVertex2f",    "glEnd",       "glFlush"};
        return os << names[static_cast<int>(call.op)] << "(" << call.mode << "; " << call.a << ", " << call.b << ", "
                  << call.c << ")";
    }
};

struct Startup {
    std::vector<std::string> calls;     // GLUT function names, in call order
    int initArgc = -1;                  // *argcp as glutInit received it
    std::vector<std::string> initArgv;  // argv[0 .. argc-1] as glutInit received it
    bool initArgvTerminated = false;    // argv[argc] == nullptr
    int initWindowWidth = 0;
    int initWindowHeight = 0;
    std::string windowTitle;
    int reshapeWidth = 0;
    int reshapeHeight = 0;
    void (*displayFunc)() = nullptr;
};

inline Startup startup;
inline std::vector<GlCall> glCalls;
// What glGetIntegerv(GL_VIEWPORT) answers: x, y, width, height.
inline int viewport[4] = {0, 0, 800, 800};

inline void reset() {
    startup = Startup{};
    glCalls.clear();
    viewport[0] = 0;
    viewport[1] = 0;
    viewport[2] = 800;
    viewport[3] = 800;
}

}  // namespace recorder
