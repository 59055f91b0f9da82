// The fixed-function calls the viewer makes, on WebGL, which has no immediate
// mode. Points are gathered as the program issues them and drawn together,
// one draw per run of points with the same size, as a desktop driver batches
// immediate-mode vertices. Each vertex is still a point primitive of its own,
// drawn in the order it came, so the last point on a pixel decides its colour
// as on the desktop.
//
// A frame is drawn into a framebuffer of the layer's own and copied to the
// canvas at each glFlush, as a single-buffered window shows what is drawn
// by then. Firefox may paint a tab that is being shown again while a script
// still runs (it interrupts the script to do so), and a canvas it presents
// then loses its drawing buffer: drawn to directly, the canvas kept only the
// frame's points issued after that paint. The canvas is now drawn to once a
// frame, by the copy, whole.
//
// The points of a replayed frame are the same as the last frame's, so each
// run keeps its buffer on the GPU: a run whose points and size are byte for
// byte those last uploaded at its place in the frame is drawn from the kept
// buffer, without uploading its 768 KiB again. Every run is still drawn.
//
// The browser may take the context away (a GPU reset, too many pages, a
// phone freeing a page put aside) and give it back later. While it is lost
// the layer draws nothing and makes nothing: a lost context makes no objects,
// and emscripten's glCreateProgram fails on the null it gets. Once it is
// given back, everything made before is gone: the layer makes its programs,
// framebuffer, texture and run buffers again at the next draw, and uploads
// every run anew.
//
// glClear, glFlush and glPointSize are defined here, so that the points
// gathered so far are drawn before them; WebGL's own functions are reached
// under emscripten's second names (emscripten_gl*).
#include <GL/gl.h>
#include <GLES2/gl2.h>
#include <emscripten.h>
#include <emscripten/html5_webgl.h>

#include <cstddef>
#include <cstring>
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
// points are drawn there while the program still issues the later ones. Of
// runs of 2^12, 2^14, 2^16 and 2^18 points, 2^16 gave the shortest first
// picture and redraw in both browsers together (docs/web.md).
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

// The frame's framebuffer onto the canvas, texel for pixel: each fragment's
// centre samples its texel's centre, nearest.
constexpr const char* copyVertexShader = R"(
attribute vec2 position;
varying vec2 at;
void main() {
    at = position * 0.5 + 0.5;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

constexpr const char* copyFragmentShader = R"(
precision highp float;
uniform sampler2D frame;
varying vec2 at;
void main() {
    gl_FragColor = texture2D(frame, at);
}
)";

// A run's place in the frame (counted from glClear), with what was last
// uploaded there and the size it was drawn at. A frame of the viewer is 16
// runs, so the layer keeps 16 buffers of 768 KiB on the GPU and the same in
// memory.
struct Run {
    GLuint buffer = 0;
    GLfloat pointSize = 0.0f;
    std::vector<Vertex> uploaded;
};

struct State {
    // The context's losses when the objects below were made.
    int losses = 0;
    GLuint program = 0;
    GLint pointSizeAt = -1;
    GLfloat pointSize = 1.0f;
    // OpenGL's initial current colour.
    GLubyte color[4] = {255, 255, 255, 255};
    bool insidePoints = false;
    std::vector<Vertex> points;
    std::vector<Run> runs;
    std::size_t nextRun = 0;
    int drawnSinceFlush = 0;
    // Where the frame is drawn, the drawing buffer's size.
    GLuint framebuffer = 0;
    GLuint texture = 0;
    int width = 0;
    int height = 0;
    GLuint copyProgram = 0;
    GLuint quad = 0;
};

// Whether the context is lost now, and how many times it has been lost: the
// count is kept by a listener on the context's canvas, added the first time
// it is asked, before the layer has made anything. Objects made before the
// last loss are stale: the browser gives a context back only after telling
// of its loss, and nothing is made while it is lost.
EM_JS(int, contextLost, (), { return GLctx.isContextLost() ? 1 : 0; });

EM_JS(int, contextLosses, (), {
    var canvas = GLctx.canvas;
    if (canvas.juliaLosses == undefined) {
        canvas.juliaLosses = 0;
        var count = function() {
            canvas.juliaLosses += 1;
        };
        canvas.addEventListener('webglcontextlost', count);
    }
    return canvas.juliaLosses;
});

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

GLuint linked(const char* vertex, const char* fragment, bool withColor) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, compiled(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, compiled(GL_FRAGMENT_SHADER, fragment));
    glBindAttribLocation(program, 0, "position");
    if (withColor) {
        glBindAttribLocation(program, 1, "color");
    }
    glLinkProgram(program);
    return program;
}

// The state the points are drawn with, set again after each copy; the
// attributes point into each run's buffer as it is drawn.
void bindForPoints(const State& s) {
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glUseProgram(s.program);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
}

// Everything made before a loss is dropped unused (its objects belong to the
// context as it was, and WebGL refuses them in the one given back); the kept
// runs' copies are emptied, so that each run is uploaded anew.
void forgetObjects(State& s) {
    s.program = 0;
    s.pointSizeAt = -1;
    s.copyProgram = 0;
    s.quad = 0;
    s.framebuffer = 0;
    s.texture = 0;
    s.width = 0;
    s.height = 0;
    for (Run& run : s.runs) {
        run.buffer = 0;
        run.pointSize = 0.0f;
        run.uploaded.clear();
    }
}

// Made at the first clear or draw, in the context GLUT has made current by
// then, and again after each loss; the frame's framebuffer follows the
// drawing buffer's size. False while the context is lost: nothing may be
// drawn or made then.
bool prepare(State& s) {
    const int losses = contextLosses();
    if (contextLost() != 0) {
        return false;
    }
    if (losses != s.losses) {
        s.losses = losses;
        forgetObjects(s);
    }
    if (s.program == 0) {
        s.program = linked(vertexShader, fragmentShader, true);
        s.pointSizeAt = glGetUniformLocation(s.program, "pointSize");
        s.copyProgram = linked(copyVertexShader, copyFragmentShader, false);
        glUseProgram(s.copyProgram);
        glUniform1i(glGetUniformLocation(s.copyProgram, "frame"), 0);
        static constexpr GLfloat corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
        glGenBuffers(1, &s.quad);
        glBindBuffer(GL_ARRAY_BUFFER, s.quad);
        glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
        glGenTextures(1, &s.texture);
        glBindTexture(GL_TEXTURE_2D, s.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenFramebuffers(1, &s.framebuffer);
        bindForPoints(s);
    }
    int width = 0;
    int height = 0;
    emscripten_webgl_get_drawing_buffer_size(emscripten_webgl_get_current_context(), &width, &height);
    if (width != s.width || height != s.height) {
        s.width = width;
        s.height = height;
        glBindTexture(GL_TEXTURE_2D, s.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture, 0);
    }
    return true;
}

// The frame so far onto the canvas, in one draw.
void copyToCanvas(State& s) {
    if (s.framebuffer == 0 || !prepare(s)) {
        return;
    }
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, s.width, s.height);
    glUseProgram(s.copyProgram);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    glBindBuffer(GL_ARRAY_BUFFER, s.quad);
    glDisableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    bindForPoints(s);
}

void drawGathered() {
    State& s = state();
    if (s.points.empty()) {
        return;
    }
    if (!prepare(s)) {
        // Points drawn into a lost context are gone, as WebGL's own calls
        // are then.
        s.points.clear();
        return;
    }
    if (s.nextRun == s.runs.size()) {
        s.runs.emplace_back();
    }
    Run& run = s.runs[s.nextRun++];
    if (run.buffer == 0) {
        glGenBuffers(1, &run.buffer);
    }
    glBindBuffer(GL_ARRAY_BUFFER, run.buffer);
    const auto count = static_cast<GLsizei>(s.points.size());
    const bool same = run.pointSize == s.pointSize && run.uploaded.size() == s.points.size() &&
                      std::memcmp(run.uploaded.data(), s.points.data(), s.points.size() * sizeof(Vertex)) == 0;
    if (!same) {
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s.points.size() * sizeof(Vertex)), s.points.data(),
                     GL_STATIC_DRAW);
        run.pointSize = s.pointSize;
        // The gathered points become the kept copy; the old copy's memory
        // gathers the next run.
        run.uploaded.swap(s.points);
        s.points.reserve(batchPoints);
    }
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    glUniform1f(s.pointSizeAt, s.pointSize);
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

// The page's Module.onClear, if it has one: a frame begins.
EM_JS(void, tellThePageOfClear, (), {
    if (Module['onClear']) {
        Module['onClear']();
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
    State& s = state();
    if (prepare(s)) {
        emscripten_glClear(mask);
    }
    s.nextRun = 0;
    tellThePageOfClear();
}

void glFlush() {
    drawGathered();
    State& s = state();
    copyToCanvas(s);
    emscripten_glFlush();
    // The page learns of each drawn frame here; a frame that lost the
    // context on its way was not drawn, whatever it drew before.
    if (contextLost() != 0) {
        s.drawnSinceFlush = 0;
    }
    tellThePage(s.drawnSinceFlush);
    s.drawnSinceFlush = 0;
}

}  // extern "C"
