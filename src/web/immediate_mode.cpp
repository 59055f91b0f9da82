// The fixed-function calls the viewer makes, on WebGL, which has no immediate
// mode. Points are gathered as the program issues them and drawn together,
// one draw per run of points with the same size, as a desktop driver batches
// immediate-mode vertices. Each vertex is still a point primitive of its own,
// drawn in the order it came, so the last point on a pixel decides its colour
// as on the desktop.
//
// glClear, glFlush and glPointSize are defined here, so that the points
// gathered so far are drawn before them; WebGL's own functions are reached
// under emscripten's second names (emscripten_gl*).
#include <GL/gl.h>
#include <GLES2/gl2.h>
#include <emscripten.h>

#include <cstddef>
#include <vector>

extern "C" {
void emscripten_glClear(GLbitfield mask);
void emscripten_glFlush();
}

namespace {

// One point as the vertex shader takes it: the position as given, the colour
// in the 8 bits per channel the drawing buffer keeps (0 and 1 stay exact).
struct Vertex {
    GLfloat x;
    GLfloat y;
    GLubyte color[4];
};
static_assert(sizeof(Vertex) == 12);
// A bound on the points gathered before a draw: 768 KiB. Each draw is sent
// to the browser's GPU process at once (see drawGathered), so that a frame's
// points are drawn there while the program still issues the later ones; in
// Firefox, runs of 2^18 points took twice as long to show. Runs of 2^14
// (62 draws a frame) were faster still, but a frame drawn as Firefox showed
// the tab again then lacked its last runs on screen in 4 of 28 tries; with
// 2^16 (16 draws), and 2^18, in none of 36.
constexpr std::size_t batchPoints = std::size_t{1} << 16;

constexpr const char* vertexShader = R"(
attribute vec2 position;
attribute vec4 color;
uniform float pointSize;
varying vec3 pointColor;
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    gl_PointSize = pointSize;
    pointColor = color.rgb;
}
)";

constexpr const char* fragmentShader = R"(
precision mediump float;
varying vec3 pointColor;
void main() {
    gl_FragColor = vec4(pointColor, 1.0);
}
)";

struct State {
    GLuint program = 0;
    GLuint buffer = 0;
    GLint pointSizeAt = -1;
    GLfloat pointSize = 1.0f;
    // OpenGL's initial current colour.
    GLubyte color[4] = {255, 255, 255, 255};
    bool insidePoints = false;
    std::vector<Vertex> points;
    int drawnSinceFlush = 0;
};

State& state() {
    static State s = [] {
        State fresh;
        fresh.points.reserve(batchPoints);
        return fresh;
    }();
    return s;
}

GLuint compiled(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Made on the first draw, in the context GLUT has made current by then.
void prepare(State& s) {
    if (s.program != 0) {
        return;
    }
    s.program = glCreateProgram();
    glAttachShader(s.program, compiled(GL_VERTEX_SHADER, vertexShader));
    glAttachShader(s.program, compiled(GL_FRAGMENT_SHADER, fragmentShader));
    glBindAttribLocation(s.program, 0, "position");
    glBindAttribLocation(s.program, 1, "color");
    glLinkProgram(s.program);
    glUseProgram(s.program);
    s.pointSizeAt = glGetUniformLocation(s.program, "pointSize");
    glGenBuffers(1, &s.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
}

void drawGathered() {
    State& s = state();
    if (s.points.empty()) {
        return;
    }
    prepare(s);
    glUniform1f(s.pointSizeAt, s.pointSize);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.points.size() * sizeof(Vertex)), s.points.data(),
                 GL_STREAM_DRAW);
    const auto count = static_cast<GLsizei>(s.points.size());
    glDrawArrays(GL_POINTS, 0, count);
    // Sent now, not at the frame's glFlush, the browser's GPU process draws
    // these points while the next ones are gathered.
    emscripten_glFlush();
    s.drawnSinceFlush += count;
    s.points.clear();
}

// As OpenGL turns a colour into the drawing buffer's 8 bits: clamped to
// 0 ... 1, then the nearest of the 256 steps.
GLubyte channel(GLfloat value) {
    const GLfloat clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return static_cast<GLubyte>(clamped * 255.0f + 0.5f);
}

// The page's Module.onFlush, if it has one, with the points drawn since the
// last flush.
EM_JS(void, tellThePage, (int points), {
    if (Module['onFlush']) {
        Module['onFlush'](points);
    }
});

}  // namespace

extern "C" {

void glBegin(GLenum mode) {
    // Points are all the viewer draws; other primitives are not gathered.
    state().insidePoints = mode == GL_POINTS;
}

void glEnd() {
    state().insidePoints = false;
}

void glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    State& s = state();
    s.color[0] = channel(red);
    s.color[1] = channel(green);
    s.color[2] = channel(blue);
}

void glVertex2f(GLfloat x, GLfloat y) {
    State& s = state();
    if (!s.insidePoints) {
        return;
    }
    if (s.points.size() == batchPoints) {
        drawGathered();
    }
    s.points.push_back({x, y, {s.color[0], s.color[1], s.color[2], s.color[3]}});
}

void glPointSize(GLfloat size) {
    State& s = state();
    if (size != s.pointSize) {
        drawGathered();
        s.pointSize = size;
    }
}

void glClear(GLbitfield mask) {
    drawGathered();
    emscripten_glClear(mask);
}

void glFlush() {
    drawGathered();
    emscripten_glFlush();
    // The page learns of each drawn frame here.
    State& s = state();
    tellThePage(s.drawnSinceFlush);
    s.drawnSinceFlush = 0;
}

}  // extern "C"
