#include "runtime/gpu/gl/gl_backend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "runtime/gpu/glsl/glsl_microcode.h"
#include "runtime/gpu/gpu_log.h"
#include "runtime/gpu/quads.h"
#include "runtime/gpu/vertex_eval.h"

namespace vell::gpu {

namespace {

template <class Map> auto* Find(Map& map, uint32_t id)
{
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

GLenum GlBlend(BlendFactor f)
{
    switch (f) {
    case BlendFactor::Zero:
        return GL_ZERO;
    case BlendFactor::One:
        return GL_ONE;
    case BlendFactor::SrcColour:
        return GL_SRC_COLOR;
    case BlendFactor::InvSrcColour:
        return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha:
        return GL_SRC_ALPHA;
    case BlendFactor::InvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestColour:
        return GL_DST_COLOR;
    case BlendFactor::InvDestColour:
        return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::DestAlpha:
        return GL_DST_ALPHA;
    case BlendFactor::InvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    }
    return GL_ONE;
}

GLenum GlTopology(Topology t)
{
    switch (t) {
    case Topology::Points:
        return GL_POINTS;
    case Topology::Lines:
        return GL_LINES;
    case Topology::LineStrip:
        return GL_LINE_STRIP;
    case Topology::Triangles:
    case Topology::Quads:
        return GL_TRIANGLES;
    case Topology::TriangleFan:
        return GL_TRIANGLE_FAN;
    case Topology::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    }
    return GL_POINTS;
}

GLuint CompileStage(GLenum type, const std::string& source, std::string& log)
{
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
        log = std::string(buffer) + "\n" + source;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

GlBackend::GlBackend(std::shared_ptr<GlContext> context, GlOptions options)
    : context_(std::move(context)), options_(options)
{
}

bool GlBackend::Attach()
{
    if (!context_ || !context_->MakeCurrent()) {
        Log(GpuLog(), spdlog::level::err, "gl: the GL context cannot be made current");
        return false;
    }
    if (initialised_)
        return true;
    if (epoxy_gl_version() < 33 || epoxy_is_desktop_gl() == 0) {
        Log(GpuLog(), spdlog::level::err, "gl: OpenGL 3.3 core is needed, the context offers {}.{}",
            epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        return false;
    }
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &quadIndices_);
    // Point sprite coordinates start at the top of the point, which is the low
    // row side in this back end's targets.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    glFrontFace(GL_CCW);
    windowOrigin_ = 0;
    // The window takes a back buffer's pictures as they are drawn only with
    // the same bits as a texture target (8 in each of red, green, blue and
    // alpha: blending may read the target's alpha) and a clip origin that
    // can be turned to its top.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    boundFramebuffer_ = kUnknownFramebuffer;
    const GLenum channels[4] = {
        GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
        GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
    bool eightBits = true;
    for (GLenum channel : channels) {
        GLint bits = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, channel, &bits);
        eightBits = eightBits && bits == 8;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    windowDrawable_ =
        eightBits && (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
    glGenFramebuffers(1, &scratchFramebuffer_);
    initialised_ = true;
    Log(GpuLog(), spdlog::level::debug, "gl: back buffers {} straight into the window",
        windowDrawable_ ? "drawn" : "not drawn");
    Log(GpuLog(), spdlog::level::info, "gl: {} ({})",
        reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
        reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return true;
}

void GlBackend::EnsureDepth(uint32_t width, uint32_t height)
{
    if (depth_ && width <= depthWidth_ && height <= depthHeight_)
        return;
    if (!depth_)
        glGenRenderbuffers(1, &depth_);
    // New storage for the same renderbuffer keeps every framebuffer's
    // attachment: all targets share the one depth buffer.
    depthWidth_ = std::max(depthWidth_, width);
    depthHeight_ = std::max(depthHeight_, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(depthWidth_),
                          GLsizei(depthHeight_));
}

uint32_t GlBackend::CreateSurface(uint32_t width, uint32_t height)
{
    EnsureDepth(width, height);
    Surface s;
    s.width = width;
    s.height = height;
    glGenTextures(1, &s.texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    unitTextures_[0] = s.texture;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenFramebuffers(1, &s.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    // Bound without its viewport: the next draw binds and sizes it again.
    boundFramebuffer_ = kUnknownFramebuffer;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        LogErrorOnce("gl: a {}x{} render target is not complete", width, height);
        glDeleteFramebuffers(1, &s.framebuffer);
        glDeleteTextures(1, &s.texture);
        return 0;
    }
    surfaces_[++lastId_] = s;
    return lastId_;
}

void GlBackend::DestroySurface(uint32_t surface)
{
    Surface* s = Find(surfaces_, surface);
    if (!s)
        return;
    if (boundFramebuffer_ == s->framebuffer || s->inWindow)
        boundFramebuffer_ = kUnknownFramebuffer;
    if (windowCandidate_ == surface)
        windowCandidate_ = 0;
    glDeleteFramebuffers(1, &s->framebuffer);
    glDeleteTextures(1, &s->texture);
    surfaces_.erase(surface);
}

uint32_t GlBackend::CreateTexture(uint32_t width, uint32_t height, uint32_t levels)
{
    Texture t{0, width, height};
    glGenTextures(1, &t.texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    unitTextures_[0] = t.texture;
    for (uint32_t l = 0; l < levels; ++l)
        glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGBA8, GLsizei(std::max(1u, width >> l)),
                     GLsizei(std::max(1u, height >> l)), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    textures_[++lastId_] = t;
    return lastId_;
}

void GlBackend::UpdateTexture(uint32_t texture, uint32_t level, const Rect& area,
                              const uint8_t* rgba)
{
    Texture* t = Find(textures_, texture);
    if (!t)
        return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    unitTextures_[0] = t->texture;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, GLint(level), area.left, area.top, area.right - area.left,
                    area.bottom - area.top, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void GlBackend::DestroyTexture(uint32_t texture)
{
    Texture* t = Find(textures_, texture);
    if (!t)
        return;
    for (GLuint& bound : unitTextures_)
        if (bound == t->texture)
            bound = 0;
    glDeleteTextures(1, &t->texture);
    textures_.erase(texture);
}

uint32_t GlBackend::CreateVertexBuffer(uint32_t size)
{
    Buffer b{0, size};
    glGenBuffers(1, &b.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, b.buffer);
    glBufferData(GL_ARRAY_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
    buffers_[++lastId_] = b;
    return lastId_;
}

void GlBackend::UpdateVertexBuffer(uint32_t buffer, uint32_t offset, std::span<const uint8_t> bytes)
{
    Buffer* b = Find(buffers_, buffer);
    if (!b)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
    glBufferSubData(GL_ARRAY_BUFFER, offset, GLsizeiptr(bytes.size()), bytes.data());
}

void GlBackend::DestroyVertexBuffer(uint32_t buffer)
{
    Buffer* b = Find(buffers_, buffer);
    if (!b)
        return;
    if (boundVertices_.buffer == b->buffer)
        boundVertices_.program = nullptr;
    glDeleteBuffers(1, &b->buffer);
    buffers_.erase(buffer);
}

uint32_t GlBackend::CreateShader(const ShaderSource& source)
{
    Shader shader{source, std::nullopt};
    if (source.kind == ShaderCodeKind::Spirv) {
        std::string error;
        shader.spirv = TranslateSpirv(source.spirv, source.stage, error);
        if (!shader.spirv) {
            LogErrorOnce("gl: a SPIR-V shader cannot be used: {}", error);
            return 0;
        }
    }
    shaders_[++lastId_] = std::move(shader);
    return lastId_;
}

void GlBackend::DestroyShader(uint32_t shader)
{
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->first.first == shader || it->first.second == shader) {
            if (boundProgram_ == it->second.program)
                boundProgram_ = 0;
            if (boundVertices_.program == &it->second)
                boundVertices_.program = nullptr;
            glDeleteProgram(it->second.program);
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
    shaders_.erase(shader);
}

bool GlBackend::Link(Program& program, const Shader& vertex, const Shader& pixel)
{
    // Microcode stages are generated for the pair: the pixel shader first (its
    // inputs are what the vertex shader must write), then the vertex shader.
    std::string pixelSource, vertexSource;
    std::vector<Varying> varyings;
    std::vector<ConstantUniform> pixelConstants, vertexConstants;
    std::vector<SamplerUniform> samplers;
    bool readsPointSprite = false;
    if (pixel.spirv) {
        pixelSource = pixel.spirv->source;
        varyings = pixel.spirv->varyings;
        pixelConstants = pixel.spirv->constants;
        samplers = pixel.spirv->samplers;
    } else {
        const std::vector<Varying>* provided = vertex.spirv ? &vertex.spirv->varyings : nullptr;
        GeneratedGlsl g = GeneratePixelGlsl(pixel.source.program, provided);
        pixelSource = g.source;
        varyings = g.varyings;
        pixelConstants = g.constants;
        samplers = g.samplers;
        readsPointSprite = g.readsPointSprite;
        const auto& code = pixel.source.program.instructions;
        program.pixelWritesAll =
            std::none_of(code.begin(), code.end(),
                         [](const Instruction& in) { return in.opcode == Opcode::Texkill; }) &&
            std::any_of(code.begin(), code.end(), [](const Instruction& in) {
                return in.dest.file == RegisterFile::ColourOut && in.dest.index == 0 &&
                       in.dest.writeMask == 0xF;
            });
    }
    if (vertex.spirv) {
        vertexSource = vertex.spirv->source;
        program.attributes = vertex.spirv->attributes;
        vertexConstants = vertex.spirv->constants;
    } else {
        GeneratedGlsl g = GenerateVertexGlsl(vertex.source.program, varyings);
        vertexSource = g.source;
        program.attributes = g.attributes;
        vertexConstants = g.constants;
        program.writesPointSize = g.writesPointSize;
        program.vertexCode = &vertex.source.program;
    }

    std::string log;
    GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexSource, log);
    GLuint ps = vs ? CompileStage(GL_FRAGMENT_SHADER, pixelSource, log) : 0;
    if (!vs || !ps) {
        LogErrorOnce("gl: a shader does not compile: {}", log);
        glDeleteShader(vs);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, ps);
    for (size_t k = 0; k < program.attributes.size(); ++k)
        glBindAttribLocation(p, GLuint(k), fmt::format("vell_in{}", k).c_str());
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(ps);
    GLint ok = GL_FALSE;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        glGetProgramInfoLog(p, sizeof buffer, nullptr, buffer);
        LogErrorOnce("gl: a shader pair does not link: {}", buffer);
        glDeleteProgram(p);
        return false;
    }
    program.program = p;
    glUseProgram(p);
    boundProgram_ = p;
    for (const SamplerUniform& s : samplers) {
        GLint location = glGetUniformLocation(p, s.name.c_str());
        if (location >= 0) {
            glUniform1i(location, GLint(s.unit));
            program.samplerUnits.push_back(s.unit);
        }
    }
    for (const ConstantUniform& c : vertexConstants)
        program.vertexConstants.push_back({c, glGetUniformLocation(p, c.name.c_str())});
    for (const ConstantUniform& c : pixelConstants)
        program.pixelConstants.push_back({c, glGetUniformLocation(p, c.name.c_str())});
    if (readsPointSprite)
        program.pointSpriteLocation = glGetUniformLocation(p, "vell_pointSprite");
    return true;
}

GlBackend::Program* GlBackend::ProgramFor(uint32_t vertexShader, uint32_t pixelShader)
{
    auto key = std::make_pair(vertexShader, pixelShader);
    auto it = programs_.find(key);
    if (it != programs_.end())
        return &it->second;
    Shader* vs = Find(shaders_, vertexShader);
    Shader* ps = Find(shaders_, pixelShader);
    if (!vs || !ps)
        return nullptr;
    Program& program = programs_[key];
    Link(program, *vs, *ps);
    return &program;
}

void GlBackend::BindTarget(const Surface& surface)
{
    const GLuint framebuffer = surface.inWindow ? 0 : surface.framebuffer;
    if (boundFramebuffer_ != framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        boundFramebuffer_ = framebuffer;
        glViewport(0, 0, GLsizei(surface.width), GLsizei(surface.height));
        SetWindowOrigin(surface.inWindow);
        // The scissor rectangle is clamped to the target, so it depends on it.
        stateKnown_ = false;
    }
}

void GlBackend::SetWindowOrigin(bool window)
{
    const int origin = window ? 1 : 0;
    if (windowOrigin_ == origin)
        return;
    // The vertex shaders turn y over so that row 0 of a texture target is the
    // picture's top; with the clip origin at the top the window's row 0 (its
    // bottom) gets the picture's bottom instead. The faces' winding turns
    // with the origin, so culling stays as it is; the point sprites'
    // coordinates do not, so their origin turns too.
    if (windowDrawable_)
        glClipControl(window ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, window ? GL_UPPER_LEFT : GL_LOWER_LEFT);
    windowOrigin_ = origin;
}

void GlBackend::LeaveWindow(Surface& surface)
{
    if (!surface.inWindow)
        return;
    surface.inWindow = false;
    // A clear still to be made replaces the picture anyway.
    if (!surface.clearPending) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, surface.framebuffer);
        glDisable(GL_SCISSOR_TEST);
        stateKnown_ = false;
        const GLint w = GLint(surface.width), h = GLint(surface.height);
        glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    boundFramebuffer_ = kUnknownFramebuffer;
}

void GlBackend::Touch(uint32_t id, Surface& surface)
{
    if (id != windowCandidate_)
        return;
    windowCandidate_ = 0;
    if (surface.inWindow) {
        // The frame draws over the picture it presented, which is the window's
        // and which the swap may have kept (Mesa's software path keeps it);
        // a game that draws so is drawn in the texture from here on.
        LeaveWindow(surface);
        windowEnded_ = true;
    }
}

void GlBackend::PrepareTarget(Surface& surface)
{
    BindTarget(surface);
    if (!surface.clearPending)
        return;
    surface.clearPending = false;
    if (!stateKnown_ || applied_.scissorEnable) {
        glDisable(GL_SCISSOR_TEST);
        applied_.scissorEnable = false;
    }
    const uint32_t c = surface.clearArgb;
    glClearColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                 float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (options_.countPixels)
        Count(surface, "colour clear", uint64_t(surface.width) * surface.height);
}

bool GlBackend::CoversWhole(const DrawCall& call, const Program& program, const Surface& surface)
{
    const RenderState& st = call.state;
    // Every pixel the quad covers takes its colour from the pixel shader alone:
    // unblended, or added with the source taken whole over a target cleared
    // to 0 (see the blending over an all-zero target in Draw).
    const bool replaces = !st.blend || (surface.clearArgb == 0 && st.srcBlend == BlendFactor::One);
    if (call.topology != Topology::Quads || call.vertexCount != 4 || !replaces ||
        st.fill != FillMode::Solid || !program.pixelWritesAll || !program.vertexCode ||
        !call.vertexConstants || (st.depthTest && st.depthFunc != CompareFunc::Always))
        return false;
    const auto w = int32_t(surface.width), h = int32_t(surface.height);
    if (st.scissorEnable && (st.scissor.left > 0 || st.scissor.top > 0 || st.scissor.right < w ||
                             st.scissor.bottom < h))
        return false;
    Buffer* buffer = Find(buffers_, call.vertexBuffer);
    const uint64_t first = uint64_t(call.bufferOffset) + uint64_t(call.firstVertex) * call.stride;
    if (!buffer || call.stride == 0 || first + 4ull * call.stride > buffer->size)
        return false;
    std::vector<uint8_t> bytes(4 * size_t(call.stride));
    glBindBuffer(GL_ARRAY_BUFFER, buffer->buffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(first), GLsizeiptr(bytes.size()), bytes.data());
    boundVertices_.program = nullptr;

    // The quad's corners in normalised device coordinates, x right and y
    // down the picture (clip space's y points up the picture; the generated
    // vertex shaders map z from 0..w to -w..w).
    float x[4], y[4];
    for (uint32_t v = 0; v < 4; ++v) {
        std::array<Vec4, 16> inputs;
        inputs.fill({0, 0, 0, 1});
        for (const Declaration& d : program.vertexCode->declarations) {
            if (d.file != RegisterFile::Input || d.index >= 16)
                continue;
            for (const VertexElement& e : call.layout) {
                if (e.usage != d.usage || e.usageIndex != d.usageIndex)
                    continue;
                const uint8_t* at = bytes.data() + size_t(v) * call.stride;
                if (e.offset + ElementSize(e.type) > call.stride)
                    return false;
                Vec4& in = inputs[d.index];
                if (e.type == VertexDataType::Colour) {
                    for (int k = 0; k < 4; ++k)
                        in[size_t(k)] = float(at[e.offset + k]) / 255.0f;
                } else {
                    std::memcpy(in.data(), at + e.offset, ElementSize(e.type));
                }
            }
        }
        std::optional<Vec4> p =
            EvaluatePosition(*program.vertexCode, *call.vertexConstants, inputs);
        // Wholly in front of the eye and within the depth range: nothing is
        // clipped away but what lies beside the target.
        if (!p || !((*p)[3] > 0) || !((*p)[2] >= 0) || !((*p)[2] <= (*p)[3]))
            return false;
        x[v] = (*p)[0] / (*p)[3];
        y[v] = -(*p)[1] / (*p)[3];
    }
    // A convex quad (its two triangles, 0 1 2 and 0 2 3, cover it once) that
    // winds one way, is not culled that way, and holds the target's four
    // corners holds every pixel of it.
    auto cross = [&](int a, int b, int c) {
        return (x[b] - x[a]) * (y[c] - y[a]) - (x[c] - x[a]) * (y[b] - y[a]);
    };
    const float turn[4] = {cross(0, 1, 2), cross(1, 2, 3), cross(2, 3, 0), cross(3, 0, 1)};
    const bool clockwise =
        std::all_of(std::begin(turn), std::end(turn), [](float t) { return t > 0; });
    const bool anticlockwise =
        std::all_of(std::begin(turn), std::end(turn), [](float t) { return t < 0; });
    if (!clockwise && !anticlockwise)
        return false;
    if ((clockwise && st.cull == CullMode::Clockwise) ||
        (anticlockwise && st.cull == CullMode::CounterClockwise))
        return false;
    const float sign = clockwise ? 1.0f : -1.0f;
    for (float cx : {-1.0f, 1.0f})
        for (float cy : {-1.0f, 1.0f})
            for (int e = 0; e < 4; ++e) {
                const int a = e, b = (e + 1) % 4;
                const float side = (x[b] - x[a]) * (cy - y[a]) - (cx - x[a]) * (y[b] - y[a]);
                if (!(side * sign >= 0))
                    return false;
            }
    return true;
}

void GlBackend::ApplyState(const RenderState& s, const Surface& surface)
{
    bool all = !stateKnown_;
    const RenderState& a = applied_;
    if (all || s.cull != a.cull) {
        if (s.cull == CullMode::None) {
            glDisable(GL_CULL_FACE);
        } else {
            // Row 0 of a target is the top of the picture, so a face that winds
            // clockwise on screen winds counter-clockwise in GL's window space.
            glEnable(GL_CULL_FACE);
            glCullFace(s.cull == CullMode::Clockwise ? GL_FRONT : GL_BACK);
        }
    }
    if (all || s.fill != a.fill)
        glPolygonMode(GL_FRONT_AND_BACK, s.fill == FillMode::Solid       ? GL_FILL
                                         : s.fill == FillMode::Wireframe ? GL_LINE
                                                                         : GL_POINT);
    if (all || s.depthTest != a.depthTest)
        s.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    if (all || s.depthFunc != a.depthFunc)
        glDepthFunc(GL_NEVER + GLenum(s.depthFunc));
    if (all || s.blend != a.blend)
        s.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    if (all || s.srcBlend != a.srcBlend || s.destBlend != a.destBlend)
        glBlendFunc(GlBlend(s.srcBlend), GlBlend(s.destBlend));
    if (all || s.scissorEnable != a.scissorEnable || s.scissor != a.scissor) {
        if (s.scissorEnable) {
            int32_t w = int32_t(surface.width), h = int32_t(surface.height);
            int32_t left = std::clamp(s.scissor.left, 0, w), top = std::clamp(s.scissor.top, 0, h);
            int32_t right = std::clamp(s.scissor.right, left, w);
            int32_t bottom = std::clamp(s.scissor.bottom, top, h);
            glEnable(GL_SCISSOR_TEST);
            // The window's rows run from the bottom.
            glScissor(left, surface.inWindow ? h - bottom : top, right - left, bottom - top);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
    }
    applied_ = s;
    stateKnown_ = true;
}

void GlBackend::UploadConstants(std::vector<Uniform>& uniforms, const ConstantFile* file,
                                const ConstantFile*& lastFile, uint64_t& lastSerial)
{
    if (!file || (file == lastFile && file->serial == lastSerial))
        return;
    lastFile = file;
    lastSerial = file->serial;
    float packed[kConstantRegisters * 4];
    for (const Uniform& u : uniforms) {
        if (u.location < 0)
            continue;
        const ConstantUniform& c = u.constant;
        const float* first = file->regs[c.firstRegister];
        if (c.components == 4) {
            glUniform4fv(u.location, GLsizei(c.count), first);
            continue;
        }
        for (uint32_t e = 0; e < c.count; ++e)
            for (uint32_t k = 0; k < c.components; ++k)
                packed[e * c.components + k] = file->regs[c.firstRegister + e][k];
        switch (c.components) {
        case 1:
            glUniform1fv(u.location, GLsizei(c.count), packed);
            break;
        case 2:
            glUniform2fv(u.location, GLsizei(c.count), packed);
            break;
        case 3:
            glUniform3fv(u.location, GLsizei(c.count), packed);
            break;
        }
    }
}

GLuint GlBackend::SamplerObject(const SamplerState& state)
{
    uint32_t key = uint32_t(state.minFilter) | uint32_t(state.magFilter) << 2 |
                   uint32_t(state.addressU) << 4 | uint32_t(state.addressV) << 6;
    auto it = samplerObjects_.find(key);
    if (it != samplerObjects_.end())
        return it->second;
    auto wrap = [](AddressMode m) {
        return m == AddressMode::Wrap     ? GL_REPEAT
               : m == AddressMode::Mirror ? GL_MIRRORED_REPEAT
                                          : GL_CLAMP_TO_EDGE;
    };
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        state.minFilter == Filter::Linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        state.magFilter == Filter::Linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(state.addressU));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(state.addressV));
    samplerObjects_[key] = sampler;
    return sampler;
}

void GlBackend::BindTextures(const Program& program, const DrawCall& call)
{
    for (uint32_t unit : program.samplerUnits) {
        Texture* t = Find(textures_, call.textures[unit]);
        GLuint texture = t ? t->texture : 0;
        GLuint sampler = SamplerObject(call.samplers[unit]);
        if (unitTextures_[unit] != texture) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, texture);
            unitTextures_[unit] = texture;
        }
        if (unitSamplers_[unit] != sampler) {
            glBindSampler(unit, sampler);
            unitSamplers_[unit] = sampler;
        }
    }
}

void GlBackend::BindVertices(const Program& program, const DrawCall& call, GLuint buffer)
{
    // The same buffer, layout, stride and offset for the same program: the
    // attribute pointers set for the last draw still hold.
    VertexBinding& b = boundVertices_;
    if (b.program == &program && b.buffer == buffer && b.offset == call.bufferOffset &&
        b.stride == call.stride && std::ranges::equal(b.layout, call.layout))
        return;
    b.program = &program;
    b.buffer = buffer;
    b.offset = call.bufferOffset;
    b.stride = call.stride;
    b.layout.assign(call.layout.begin(), call.layout.end());
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    uint32_t enabled = 0;
    for (size_t k = 0; k < program.attributes.size(); ++k) {
        const Attribute& a = program.attributes[k];
        const VertexElement* element = nullptr;
        for (const VertexElement& e : call.layout)
            if (e.usage == a.usage && e.usageIndex == a.usageIndex)
                element = &e;
        GLuint location = GLuint(k);
        if (!element) {
            // An input the layout does not feed reads (0, 0, 0, 1).
            glDisableVertexAttribArray(location);
            glVertexAttrib4f(location, 0, 0, 0, 1);
            continue;
        }
        auto offset = reinterpret_cast<const void*>(uintptr_t(call.bufferOffset + element->offset));
        if (element->type == VertexDataType::Colour)
            glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(call.stride),
                                  offset);
        else
            glVertexAttribPointer(location, GLint(ElementSize(element->type) / 4), GL_FLOAT,
                                  GL_FALSE, GLsizei(call.stride), offset);
        glEnableVertexAttribArray(location);
        enabled |= 1u << k;
    }
    for (uint32_t k = uint32_t(program.attributes.size()); k < 16; ++k)
        if (enabledAttributes_ & (1u << k))
            glDisableVertexAttribArray(k);
    enabledAttributes_ = enabled;
}

void GlBackend::DrawQuads(uint32_t first, uint32_t count)
{
    uint32_t quads = count / 4;
    // The element buffer is part of the vertex array's state, which nothing
    // else changes.
    if (!quadIndicesBound_) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_);
        quadIndicesBound_ = true;
    }
    if (quads > quadIndexQuads_) {
        uint32_t capacity = std::max(quads, 8192u);
        std::vector<uint32_t> indices(size_t(capacity) * 6);
        for (uint32_t i = 0; i < indices.size(); ++i)
            indices[i] = QuadListVertex(i);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(),
                     GL_STATIC_DRAW);
        quadIndexQuads_ = capacity;
    }
    glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(quads * 6), GL_UNSIGNED_INT, nullptr,
                             GLint(first));
}

void GlBackend::Draw(const DrawCall& call)
{
    Surface* target = Find(surfaces_, call.target);
    Buffer* buffer = Find(buffers_, call.vertexBuffer);
    if (!target || !buffer)
        return;
    Program* program = ProgramFor(call.vertexShader, call.pixelShader);
    if (!program || !program->program)
        return;
    Touch(call.target, *target);
    if (target->inWindow && call.state.depthTest && call.state.depthFunc != CompareFunc::Always) {
        // The window keeps no depth for its pictures: from here on the back
        // buffer is drawn in its texture, with the depth every target shares.
        LeaveWindow(*target);
        windowEnded_ = true;
    }
    if (options_.skipCoveredClears && target->clearPending &&
        CoversWhole(call, *program, *target)) {
        target->clearPending = false;
        if (options_.countPixels)
            Count(*target, "colour clear drawn over (not made)",
                  uint64_t(target->width) * target->height);
    }
    PrepareTarget(*target);
    // Blending over a target that is 0 everywhere adds nothing when the source
    // is taken whole: a source factor of one gives the source itself, whatever
    // the destination's factor. The two triangles of a single convex quad (a
    // rectangle or its projection, as the game's quads are) cover no pixel
    // twice, so drawing it without blending writes the same pixels, without
    // the rasteriser reading the target back.
    const bool overwrites = target->allZero && call.state.blend &&
                            call.state.srcBlend == BlendFactor::One &&
                            call.state.fill == FillMode::Solid &&
                            call.topology == Topology::Quads && call.vertexCount == 4;
    target->allZero = false;
    if (overwrites) {
        RenderState unblended = call.state;
        unblended.blend = false;
        ApplyState(unblended, *target);
    } else {
        ApplyState(call.state, *target);
    }
    if (boundProgram_ != program->program) {
        glUseProgram(program->program);
        boundProgram_ = program->program;
    }
    UploadConstants(program->vertexConstants, call.vertexConstants, program->vertexFile,
                    program->vertexSerial);
    UploadConstants(program->pixelConstants, call.pixelConstants, program->pixelFile,
                    program->pixelSerial);
    // A uniform or enable set again to the value it has still makes the driver
    // validate its state anew, so only changes are passed on.
    const int32_t sprite = call.state.pointSprite ? 1 : 0;
    if (program->pointSpriteLocation >= 0 && program->pointSprite != sprite) {
        glUniform1i(program->pointSpriteLocation, sprite);
        program->pointSprite = sprite;
    }
    const int32_t pointSize = program->writesPointSize ? 1 : 0;
    if (programPointSize_ != pointSize) {
        pointSize ? glEnable(GL_PROGRAM_POINT_SIZE) : glDisable(GL_PROGRAM_POINT_SIZE);
        programPointSize_ = pointSize;
    }
    BindTextures(*program, call);
    BindVertices(*program, call, buffer->buffer);
    GLuint query = 0;
    if (options_.countPixels) {
        if (spareQueries_.empty()) {
            spareQueries_.resize(64);
            glGenQueries(GLsizei(spareQueries_.size()), spareQueries_.data());
        }
        query = spareQueries_.back();
        spareQueries_.pop_back();
        glBeginQuery(GL_SAMPLES_PASSED, query);
    }
    if (call.topology == Topology::Quads)
        DrawQuads(call.firstVertex, call.vertexCount);
    else
        glDrawArrays(GlTopology(call.topology), GLint(call.firstVertex), GLsizei(call.vertexCount));
    if (query) {
        glEndQuery(GL_SAMPLES_PASSED);
        CountDraw(call, *target, query);
    }
}

void GlBackend::Count(const Surface& surface, const char* what, uint64_t pixels)
{
    PixelTally& tally = census_.parts[fmt::format("{}x{} {}", surface.width, surface.height, what)];
    ++tally.times;
    tally.pixels += pixels;
}

void GlBackend::CountDraw(const DrawCall& call, const Surface& surface, GLuint query)
{
    static const char* const kTopologies[] = {
        "points", "lines", "line strips", "triangles", "triangle fans", "triangle strips", "quads"};
    const bool sprites = call.topology == Topology::Points && call.state.pointSprite;
    std::string part =
        fmt::format("{}x{} {}{}{}", surface.width, surface.height,
                    sprites ? "point sprites" : kTopologies[size_t(call.topology)],
                    call.state.blend ? ", blended" : "", surface.inWindow ? ", in the window" : "");
    countedDraws_.push_back({query, std::move(part), uint64_t(surface.width) * surface.height,
                             call.topology == Topology::Quads && call.vertexCount == 4});
}

void GlBackend::CollectCounts()
{
    for (CountedDraw& d : countedDraws_) {
        GLuint pixels = 0;
        glGetQueryObjectuiv(d.query, GL_QUERY_RESULT, &pixels);
        spareQueries_.push_back(d.query);
        // A single quad that lands on every pixel of its target: a pass over
        // the whole target.
        if (d.quad && pixels == d.targetPixels)
            d.part.replace(d.part.find("quads"), 5, "quad over the whole target");
        PixelTally& tally = census_.parts[d.part];
        ++tally.times;
        tally.pixels += pixels;
    }
    countedDraws_.clear();
    ++census_.frames;
}

void GlBackend::Clear(uint32_t target, const ClearRequest& request)
{
    Surface* s = Find(surfaces_, target);
    if (!s)
        return;
    if (request.colour && target == windowCandidate_) {
        // The whole picture is replaced: it can be drawn in the window.
        windowCandidate_ = 0;
        s->inWindow = true;
    } else {
        Touch(target, *s);
    }
    if (request.colour) {
        // A clear of the colour alone waits for the target's next use; a
        // pending one that it replaces is never made.
        s->clearPending = true;
        s->clearArgb = request.argb;
        s->allZero = request.argb == 0;
    }
    // Depth and stencil belong to the buffer all targets share, so their
    // clear is made at once, before any other target's draws can use them.
    if (!request.depth && !request.stencil)
        return;
    if (s->inWindow) {
        // Its depth and stencil are still the shared buffer's, which the
        // texture's framebuffer holds.
        glBindFramebuffer(GL_FRAMEBUFFER, s->framebuffer);
        boundFramebuffer_ = kUnknownFramebuffer;
        stateKnown_ = false;
    } else {
        BindTarget(*s);
    }
    // Clears cover the whole target whatever the scissor state; the next draw
    // enables the scissor again where it needs it.
    if (!stateKnown_ || applied_.scissorEnable) {
        glDisable(GL_SCISSOR_TEST);
        applied_.scissorEnable = false;
    }
    GLbitfield bits = 0;
    if (s->clearPending && !s->inWindow) {
        uint32_t c = s->clearArgb;
        glClearColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                     float(c & 0xFF) / 255.0f, float(c >> 24) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
        s->clearPending = false;
    }
    if (request.depth) {
        glClearDepth(std::clamp(request.depthValue, 0.0f, 1.0f));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (request.stencil) {
        glClearStencil(GLint(request.stencilValue));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(bits);
    if (options_.countPixels) {
        const uint64_t area = uint64_t(s->width) * s->height;
        if (bits & GL_COLOR_BUFFER_BIT)
            Count(*s, "colour clear", area);
        Count(*s, "depth or stencil clear", area);
    }
}

void GlBackend::Resolve(uint32_t surface, const Rect& area, uint32_t texture, uint32_t level,
                        int32_t x, int32_t y)
{
    Surface* s = Find(surfaces_, surface);
    Texture* t = Find(textures_, texture);
    if (!s || !t)
        return;
    Touch(surface, *s);
    PrepareTarget(*s);
    if (options_.countPixels)
        Count(*s, "resolve", uint64_t(area.right - area.left) * uint64_t(area.bottom - area.top));
    if (s->inWindow) {
        // Copied the right way up: the window's rows run from the bottom.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratchFramebuffer_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture,
                               GLint(level));
        glDisable(GL_SCISSOR_TEST);
        stateKnown_ = false;
        const GLint h = GLint(s->height);
        glBlitFramebuffer(area.left, h - area.top, area.right, h - area.bottom, x, y,
                          x + area.right - area.left, y + area.bottom - area.top,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        boundFramebuffer_ = kUnknownFramebuffer;
        return;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    unitTextures_[0] = t->texture;
    glCopyTexSubImage2D(GL_TEXTURE_2D, GLint(level), x, y, area.left, area.top,
                        area.right - area.left, area.bottom - area.top);
}

void GlBackend::Present(uint32_t surface)
{
    Surface* s = Find(surfaces_, surface);
    // Another surface drawn in the window this frame would be lost with it.
    for (auto& [id, other] : surfaces_)
        if (&other != s)
            LeaveWindow(other);
    if (s)
        Touch(surface, *s);
    int width = 0, height = 0;
    if (s)
        context_->DrawableSize(width, height);
    if (s && s->inWindow) {
        // Already there: only its clear may still be to make.
        PrepareTarget(*s);
    } else if (s) {
        PrepareTarget(*s);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s->framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, width, height);
        // Scaled to fit with its aspect kept, and turned the right way up: the
        // window's row 0 is its bottom.
        float scale = std::min(float(width) / float(s->width), float(height) / float(s->height));
        int w = int(std::lround(float(s->width) * scale));
        int h = int(std::lround(float(s->height) * scale));
        int x0 = (width - w) / 2, y0 = (height - h) / 2;
        // Only bars beside the picture need clearing (a software rasteriser
        // pays for every pixel of a clear), and a picture of the window's own
        // size needs no filtering.
        if (w != width || h != height) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        const bool unscaled = w == int(s->width) && h == int(s->height);
        if (options_.countPixels)
            Count(*s, "copy to the window", uint64_t(w) * uint64_t(h));
        glBlitFramebuffer(0, 0, GLint(s->width), GLint(s->height), x0, y0 + h, x0 + w, y0,
                          GL_COLOR_BUFFER_BIT, unscaled ? GL_NEAREST : GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The overlay draws with GL's own origins.
    SetWindowOrigin(false);
    // A back buffer of the window's size is drawn in the window from its
    // next colour clear on; one of another size (the window resized) is
    // copied, scaled to fit.
    const bool fits =
        s && windowDrawable_ && !windowEnded_ && width == int(s->width) && height == int(s->height);
    if (s) {
        windowCandidate_ = fits ? surface : 0;
        if (!fits)
            s->inWindow = false;
    }
    context_->DrawOverlay();
    context_->SwapBuffers();
    if (options_.countPixels)
        CollectCounts();
    InvalidateCache();
    limiter_.SetRate(context_->RefreshRate());
    limiter_.Wait();
}

void GlBackend::InvalidateCache()
{
    stateKnown_ = false;
    boundFramebuffer_ = kUnknownFramebuffer;
    windowOrigin_ = -1;
    boundProgram_ = 0;
    std::fill(std::begin(unitTextures_), std::end(unitTextures_), ~0u);
    std::fill(std::begin(unitSamplers_), std::end(unitSamplers_), ~0u);
    enabledAttributes_ = 0xFFFF;
    boundVertices_.program = nullptr;
    quadIndicesBound_ = false;
    programPointSize_ = -1;
    for (auto& [key, program] : programs_)
        program.pointSprite = -1;
    glBindVertexArray(vertexArray_);
}

std::vector<uint8_t> GlBackend::ReadSurface(uint32_t surface)
{
    Surface* s = Find(surfaces_, surface);
    if (!s)
        return {};
    std::vector<uint8_t> pixels(size_t(s->width) * s->height * 4);
    Touch(surface, *s);
    PrepareTarget(*s);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, GLsizei(s->width), GLsizei(s->height), GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    if (s->inWindow) {
        // The window's rows run from the bottom.
        const auto row = ptrdiff_t(s->width) * 4;
        for (uint32_t y = 0; y < s->height / 2; ++y)
            std::swap_ranges(pixels.begin() + ptrdiff_t(y) * row,
                             pixels.begin() + ptrdiff_t(y + 1) * row,
                             pixels.begin() + ptrdiff_t(s->height - 1 - y) * row);
    }
    return pixels;
}

std::vector<uint8_t> GlBackend::ReadTexture(uint32_t texture, uint32_t level)
{
    Texture* t = Find(textures_, texture);
    if (!t)
        return {};
    uint32_t w = std::max(1u, t->width >> level), h = std::max(1u, t->height >> level);
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t->texture);
    unitTextures_[0] = t->texture;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, GLint(level), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace vell::gpu
