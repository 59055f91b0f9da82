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

// x, y, r, g, b per point, as the vertex shader takes them.
constexpr int floatsPerPoint = 5;
// A bound on the floats gathered before a draw: 4 MiB.
constexpr std::size_t batchFloats = std::size_t{1} << 20;

constexpr const char* vertexShader = R"(
attribute vec2 position;
attribute vec3 color;
uniform float pointSize;
varying vec3 pointColor;
void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    gl_PointSize = pointSize;
    pointColor = color;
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
    GLfloat color[3] = {1.0f, 1.0f, 1.0f};
    bool insidePoints = false;
    std::vector<GLfloat> points;
    int drawnSinceFlush = 0;
};

State& state() {
    static State s;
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
    constexpr GLsizei stride = floatsPerPoint * sizeof(GLfloat);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    s.points.reserve(batchFloats);
}

void drawGathered() {
    State& s = state();
    if (s.points.empty()) {
        return;
    }
    prepare(s);
    glUniform1f(s.pointSizeAt, s.pointSize);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.points.size() * sizeof(GLfloat)), s.points.data(),
                 GL_STREAM_DRAW);
    const auto count = static_cast<GLsizei>(s.points.size() / floatsPerPoint);
    glDrawArrays(GL_POINTS, 0, count);
    s.drawnSinceFlush += count;
    s.points.clear();
}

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
    s.color[0] = red;
    s.color[1] = green;
    s.color[2] = blue;
}

void glVertex2f(GLfloat x, GLfloat y) {
    State& s = state();
    if (!s.insidePoints) {
        return;
    }
    if (s.points.size() + floatsPerPoint > batchFloats) {
        drawGathered();
    }
    s.points.insert(s.points.end(), {x, y, s.color[0], s.color[1], s.color[2]});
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
    EM_ASM({ if (Module['onFlush']) Module['onFlush']($0); }, s.drawnSinceFlush);
    s.drawnSinceFlush = 0;
}

}  // extern "C"
