/*
 * Draws a BenchMesh offscreen with OpenGL ES 3 on a surfaceless EGL display, for timing and for
 * reading back the image. Init must run first: it makes the context current, builds an RGBA8 plus
 * 24-bit depth framebuffer that stays bound, compiles five shader variants and a checkerboard
 * texture. Upload packs the mesh into one interleaved vertex buffer and an index buffer, and
 * SetScreenMatrix turns the pixel-space matrix into GL's clip matrix. Frame and FrameUnlit choose
 * a program and time one clear, draw and glFinish; ReadPixels reads the result back top row first.
 */
#include "GlesRenderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// FLAT becomes either the keyword flat or nothing, so one source yields flat shading (provoking
// vertex) or Gouraud; lit colour is the base times 0.2 ambient plus the clamped diffuse term.
const char* kVertex = R"(#version 300 es
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 paint;
uniform mat4 clip;
uniform vec3 toLight;
FLAT out vec3 color;
out vec2 texcoord;
void main() {
    gl_Position = clip * vec4(position, 1.0);
#ifdef UNLIT
    color = paint.rgb;
#else
    float d = max(dot(normalize(normal), toLight), 0.0);
    color = vec3(0.878, 0.627, 0.251) * (vec3(0.2) + vec3(d));
#endif
    texcoord = uv;
}
)";

// The FLAT qualifier has to match the vertex output, which is why both stages receive the same
// defines.
const char* kFragment = R"(#version 300 es
precision mediump float;
FLAT in vec3 color;
in vec2 texcoord;
uniform sampler2D tex;
out vec4 outColor;
void main() {
#ifdef TEXTURED
    outColor = vec4(color * texture(tex, texcoord).rgb, 1.0);
#else
    outColor = vec4(color, 1.0);
#endif
}
)";

// A compile failure is only printed to stderr, with up to 1023 characters of log; the shader
// handle is returned either way.
GLuint Compile(GLenum type, const std::string& src) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "shader: %s\n", log);
    }
    return s;
}

// GLSL ES requires #version on the first line, so the defines go right after it: "#version 300
// es\n" + "#define FLAT flat\n#define TEXTURED 1\n" + the rest of the source.
GLuint Program(bool flat, bool textured, bool unlit = false) {
    std::string defs = std::string(flat ? "#define FLAT flat\n" : "#define FLAT\n") +
                       (textured ? "#define TEXTURED 1\n" : "") + (unlit ? "#define UNLIT 1\n" : "");
    auto withDefs = [&](const char* src) {
        std::string s(src);
        const std::size_t eol = s.find('\n');
        return s.substr(0, eol + 1) + defs + s.substr(eol + 1);
    };
    GLuint p = glCreateProgram();
    glAttachShader(p, Compile(GL_VERTEX_SHADER, withDefs(kVertex)));
    glAttachShader(p, Compile(GL_FRAGMENT_SHADER, withDefs(kFragment)));
    glLinkProgram(p);
    return p;
}

}  // namespace

// display_ is set only once eglInitialize succeeds, and context_ only once the context is current,
// so this undoes exactly what Init reached.
GlesRenderer::~GlesRenderer() {
    if (display_) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_) eglDestroyContext(display_, context_);
        eglTerminate(display_);
    }
}

// Looks up eglGetPlatformDisplayEXT at runtime; without it, or without the surfaceless Mesa
// platform, Init fails. The result is false as well when the framebuffer ends up incomplete.
bool GlesRenderer::Init(int width, int height) {
    width_ = width;
    height_ = height;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay dpy = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                        : EGL_NO_DISPLAY;
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
        std::fprintf(stderr, "raster_bench: no surfaceless EGL display\n");
        return false;
    }
    // Stored before the context is created so the destructor still terminates the display if a
    // later step fails.
    display_ = dpy;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(dpy, configAttribs, &config, 1, &count);
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    // When no config matches, a null config is passed and eglCreateContext decides whether that is
    // acceptable.
    EGLContext ctx = eglCreateContext(dpy, count ? config : nullptr, EGL_NO_CONTEXT, contextAttribs);
    if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        std::fprintf(stderr, "raster_bench: no GLES 3 context\n");
        return false;
    }
    context_ = ctx;
    // The string belongs to the GL implementation.
    name_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));

    // This framebuffer is never unbound, so every Draw and ReadPixels uses it.
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    // Our front faces are clockwise on a y-down screen. GL's window y runs
    // up, which reverses every signed area: there they are clockwise too
    // by GL's measure, not its default counter-clockwise.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);

    // Index flat * 2 + tex, the same as Frame's (flat ? 2 : 0) + (textured ? 1 : 0); flat
    // untextured is 2.
    for (int flat = 0; flat < 2; ++flat)
        for (int tex = 0; tex < 2; ++tex) programs_[flat * 2 + tex] = Program(flat != 0, tex != 0);
    unlit_ = Program(true, false, true);

    // Checkerboard of 16-texel squares: texel (20, 5) gives 1 + 0 = 1, the first colour; (5, 5)
    // gives 0, white.
    std::vector<std::uint32_t> texels(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) texels[y * 256 + x] = ((x / 16 + y / 16) & 1) ? 0xFFC06020u : 0xFFFFFFFFu;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// vao_ being nonzero marks an earlier upload whose buffers are deleted. Each vertex takes nine
// 4-byte slots (36 bytes): position, normal, uv, then the paint. colors must be empty (opaque
// white) or hold one value per vertex.
void GlesRenderer::Upload(const BenchMesh& mesh) {
    if (vao_) {
        glDeleteVertexArrays(1, &vao_);
        glDeleteBuffers(1, &vbo_);
        glDeleteBuffers(1, &ibo_);
    }
    // Position, normal, uv, and the vertex's paint as four bytes RGBA.
    const std::size_t n = mesh.positions.size() / 3;
    std::vector<float> interleaved(n * 9);
    for (std::size_t i = 0; i < n; ++i) {
        float* o = &interleaved[i * 9];
        o[0] = mesh.positions[i * 3], o[1] = mesh.positions[i * 3 + 1], o[2] = mesh.positions[i * 3 + 2];
        o[3] = mesh.normals[i * 3], o[4] = mesh.normals[i * 3 + 1], o[5] = mesh.normals[i * 3 + 2];
        o[6] = mesh.uvs[i * 2], o[7] = mesh.uvs[i * 2 + 1];
        const std::uint32_t c = mesh.colors.empty() ? 0xFFFFFFFFu : mesh.colors[i];
        // 0xAARRGGBB becomes bytes R, G, B, A for the normalized attribute: 0xFFE0A040 gives E0 A0
        // 40 FF, about (0.878, 0.627, 0.251, 1).
        const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                      static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 24)};
        std::memcpy(&o[8], rgba, 4);
    }
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * 4), interleaved.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo_);
    // The element buffer binding is recorded in the bound VAO, so the VAO must be bound before
    // this.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * 4), mesh.indices.data(),
                 GL_STATIC_DRAW);
    // Offsets 0, 12, 24 and 32 are slots 0, 3, 6 and 8, and locations 0 to 3 match the shader's
    // layout qualifiers.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 36, reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 36, reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 36, reinterpret_cast<void*>(24));
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, 36, reinterpret_cast<void*>(32));
    for (GLuint a = 0; a < 4; ++a) glEnableVertexAttribArray(a);
    indexCount_ = static_cast<int>(mesh.indices.size());
}

// Uses width_ and height_, so Init must come first. Check on x: a pixel x/w of 0 gives clip -w
// (NDC -1), and x/w = W gives w (NDC 1). The map is linear, so applying it to each row of m
// composes it with m.
void GlesRenderer::SetScreenMatrix(const float m[4][4]) {
    // GL clip = (2x/W - w, w - 2y/H, 2z - w, w) of our (x, y, z, w); GL
    // takes column vectors, so its matrix is the transpose of the row form.
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    for (int i = 0; i < 4; ++i) {
        const float x = m[i][0], y = m[i][1], z = m[i][2], w = m[i][3];
        const float row[4] = {2 * x / W - w, w - 2 * y / H, 2 * z - w, w};
        for (int j = 0; j < 4; ++j) clip_[i * 4 + j] = row[j];  // column i of GL = row i of ours
    }
}

double GlesRenderer::Frame(bool flat, bool textured) { return Draw(programs_[(flat ? 2 : 0) + (textured ? 1 : 0)]); }

double GlesRenderer::FrameUnlit() { return Draw(unlit_); }

// Alignment 1 keeps rows tightly packed; each RGBA byte quad is repacked to 0xAARRGGBB.
std::vector<std::uint32_t> GlesRenderer::ReadPixels() const {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // GL's rows run bottom-up.
            const std::uint8_t* p = &rgba[(static_cast<std::size_t>(height_ - 1 - y) * width_ + x) * 4];
            out[static_cast<std::size_t>(y) * width_ + x] =
                (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        }
    return out;
}

// glFinish waits for rendering to complete, so the time covers the actual rasterization and not
// just command submission. Without Upload there is nothing to draw.
double GlesRenderer::Draw(unsigned p) {
    const auto t0 = std::chrono::steady_clock::now();
    glUseProgram(p);
    glUniformMatrix4fv(glGetUniformLocation(p, "clip"), 1, GL_FALSE, clip_);
    // The light shines along (1, -1, 1): towards it is (-1, 1, -1) / sqrt 3.
    glUniform3f(glGetUniformLocation(p, "toLight"), -0.57735f, 0.57735f, -0.57735f);
    // The textured programs sample unit 0, where texture_ has stayed bound since Init.
    glUniform1i(glGetUniformLocation(p, "tex"), 0);
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindVertexArray(vao_);
    glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_INT, nullptr);
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
